#pragma once
// An open file as FFmpeg's I/O. The writing context passes every write through the
// stand-in's gate as "SinkWriter::FileWrite", so each one is a fault point, and keeps
// its first failure: every later write fails alike. Writer and readers each keep their
// own position (pwrite, pread), so one descriptor serves a muxer that reads back what
// it wrote without either moving the other.
#include <cstdint>
#include <memory>

#include "standin/win32_types.h"

struct AVIOContext;

namespace standin {

class FileOutput {
 public:
  // Writes at the start of `fd`, which stays the caller's.
  static HRESULT Create(int fd, std::unique_ptr<FileOutput>* output);
  ~FileOutput();
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;

  AVIOContext* Context() const { return io_; }
  // Hands FFmpeg's buffer to the file, then makes the file durable (fdatasync, the
  // gate's "SinkWriter::FileSync"): after a power loss it holds at least this much.
  HRESULT Sync();
  HRESULT Failure() const { return failure_; }
  // Keeps the first failure and returns it.
  HRESULT Fail(HRESULT result);

 private:
  explicit FileOutput(int fd) : fd_(fd) {}
  static int WriteBytes(void* opaque, uint8_t* bytes, int size);
  static int64_t Seek(void* opaque, int64_t offset, int whence);

  const int fd_;
  int64_t position_ = 0;
  AVIOContext* io_ = nullptr;
  HRESULT failure_ = S_OK;
};

// A reading context over `fd` from its start, for a demuxer or a muxer's second pass;
// null when memory runs out. `fd` stays the caller's. A failed read fails `failTo` too,
// when given: a muxer's second pass does not look at its reads.
AVIOContext* OpenFileReader(int fd, FileOutput* failTo = nullptr);
void CloseFileReader(AVIOContext** reader);

}  // namespace standin
