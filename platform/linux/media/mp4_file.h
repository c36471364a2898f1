#pragma once
// The MP4 file a sink writer fills: FFmpeg's mp4 muxer writing through the stand-in's
// own file calls, so that every write is a fault point and every failure is kept.
#include <memory>
#include <mutex>
#include <string>

#include "standin/win32_types.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVIOContext;
struct AVPacket;
struct AVRational;

namespace standin {

class Mp4File {
 public:
  // Creates (or empties) the file at `path`; fails as the platform does for a path
  // where no file can be made.
  static HRESULT Create(const std::string& path, std::unique_ptr<Mp4File>* file);
  ~Mp4File();  // closes the file; without Finish its index is missing

  // Before WriteHeader: one track in the encoder's format and time base.
  HRESULT AddStream(const AVCodecContext* encoder, int* index);
  HRESULT WriteHeader();
  // Any thread; packets of all tracks are interleaved by time. Once a write has failed,
  // every later call fails with the same result.
  HRESULT Write(int index, AVPacket* packet, AVRational encoderTimeBase);
  // The index, then the file closed. The first failure of the file is the result.
  HRESULT Finish();

 private:
  Mp4File() = default;
  HRESULT Fail(HRESULT result);
  static int WriteBytes(void* opaque, uint8_t* bytes, int size);
  static int64_t Seek(void* opaque, int64_t offset, int whence);

  int fd_ = -1;
  AVFormatContext* format_ = nullptr;
  AVIOContext* io_ = nullptr;
  std::mutex mutex_;
  HRESULT failure_ = S_OK;
};

}  // namespace standin
