/*
 * Connects a file descriptor to FFmpeg's buffered I/O, with one kind of context for writing and
 * one for reading. FFmpeg calls WriteBytes or ReadBytes when its buffer needs emptying or filling;
 * both pass the gate first, then use pwrite or pread at a position of their own. A callback can
 * only return an FFmpeg code, so the precise HRESULT is kept in FileOutput. Sync belongs after the
 * last write, because it pushes out the buffer before it judges the result.
 */
#include "platform/linux/ffmpeg/file_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "platform/linux/common/operation_gate.h"
#include "platform/linux/ffmpeg/file_errors.h"

namespace standin {
namespace {

constexpr int kIoBufferBytes = 256 * 1024;

// An exception must not cross FFmpeg or a writer thread: a throwing gate is a failed call.
template <class Describe>
HRESULT PassGate(const char* operation, Describe&& describe) {
  try {
    return EnterOperationWith(operation, describe);
  } catch (...) {
    return kWriteFault;
  }
}

// Seeking as FFmpeg asks, on a position kept outside the descriptor.
int64_t SeekPosition(int fd, int64_t* position, int64_t offset, int whence) {
  // FFmpeg may add this flag to `whence`; with it left in, none of the comparisons below would
  // match.
  whence &= ~AVSEEK_FORCE;
  struct stat status {};
  if (whence == AVSEEK_SIZE || whence == SEEK_END) {
    if (::fstat(fd, &status) != 0) return AVERROR(errno);
    // A size query returns the length and leaves the position alone.
    if (whence == AVSEEK_SIZE) return status.st_size;
    offset += status.st_size;
  } else if (whence == SEEK_CUR) {
    offset += *position;
  } else if (whence != SEEK_SET) {
    return AVERROR(EINVAL);
  }
  // With a file of 1000 bytes, SEEK_END and -200 give 800. A negative target is refused before the
  // position changes; one past the end is accepted.
  if (offset < 0) return AVERROR(EINVAL);
  *position = offset;
  return offset;
}

struct Reader {
  int fd;
  // May be null; not owned, so it must outlive the reader.
  FileOutput* failTo;
  int64_t position = 0;
};

int ReadBytes(void* opaque, uint8_t* bytes, int size) {
  auto* reader = static_cast<Reader*>(opaque);
  if (const HRESULT gate = PassGate("SinkWriter::FileRead", [&] { return std::to_string(size); }); FAILED(gate)) {
    if (reader->failTo) reader->failTo->Fail(gate);
    return AVERROR(EIO);
  }
  for (;;) {
    const ssize_t done = ::pread(reader->fd, bytes, size_t(size), reader->position);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) {
      const int error = errno;
      if (reader->failTo) reader->failTo->Fail(FromErrno(error));
      return AVERROR(error);
    }
    // FFmpeg expects its own end code here, not a count of 0.
    if (done == 0) return AVERROR_EOF;
    reader->position += done;
    return int(done);
  }
}

int64_t SeekReader(void* opaque, int64_t offset, int whence) {
  auto* reader = static_cast<Reader*>(opaque);
  return SeekPosition(reader->fd, &reader->position, offset, whence);
}

}  // namespace

HRESULT FileOutput::Create(int fd, std::unique_ptr<FileOutput>* output) {
  std::unique_ptr<FileOutput> made(new (std::nothrow) FileOutput(fd));
  if (!made) return E_OUTOFMEMORY;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
  if (buffer == nullptr) return E_OUTOFMEMORY;
  made->io_ =
      avio_alloc_context(buffer, kIoBufferBytes, 1, made.get(), nullptr, &FileOutput::WriteBytes, &FileOutput::Seek);
  // No context has taken the buffer yet, so it is freed here; the destructor of `made` skips a
  // null `io_`.
  if (made->io_ == nullptr) {
    av_free(buffer);
    return E_OUTOFMEMORY;
  }
  *output = std::move(made);
  return S_OK;
}

FileOutput::~FileOutput() {
  if (io_) {
    // FFmpeg may have replaced the buffer it was given, so the context's current one is freed.
    // Nothing is flushed here: bytes still buffered are lost unless Sync ran.
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
}

HRESULT FileOutput::Fail(HRESULT result) {
  // A disk-full result thus survives the general write fault that a later step may report.
  if (SUCCEEDED(failure_)) failure_ = result;
  return failure_;
}

int FileOutput::WriteBytes(void* opaque, uint8_t* bytes, int size) {
  auto* file = static_cast<FileOutput*>(opaque);
  if (FAILED(file->failure_)) return AVERROR(EIO);
  if (const HRESULT gate = PassGate("SinkWriter::FileWrite", [&] { return std::to_string(size); }); FAILED(gate)) {
    file->Fail(gate);
    return AVERROR(EIO);
  }
  int written = 0;
  // pwrite may take only part: of 262144 bytes with 100000 taken, the next round writes the
  // remaining 162144 from there.
  while (written < size) {
    const ssize_t done = ::pwrite(file->fd_, bytes + written, size_t(size - written), file->position_);
    if (done < 0 && errno == EINTR) continue;
    // Zero bytes taken counts as a full disk; retrying it could loop forever.
    if (done <= 0) {
      file->Fail(done < 0 ? FromErrno(errno) : kDiskFull);
      return AVERROR(EIO);
    }
    written += int(done);
    file->position_ += done;
  }
  return written;
}

int64_t FileOutput::Seek(void* opaque, int64_t offset, int whence) {
  auto* file = static_cast<FileOutput*>(opaque);
  return SeekPosition(file->fd_, &file->position_, offset, whence);
}

HRESULT FileOutput::Sync() {
  // The flush returns nothing, so its outcome is read from `failure_` first, which is more exact
  // than the context's own error.
  avio_flush(io_);
  if (FAILED(failure_)) return failure_;
  if (io_->error < 0) return Fail(kWriteFault);
  if (const HRESULT gate = PassGate("SinkWriter::FileSync", [] { return std::string(); }); FAILED(gate))
    return Fail(gate);
  while (::fdatasync(fd_) != 0)
    if (errno != EINTR) return Fail(FromErrno(errno));
  return S_OK;
}

AVIOContext* OpenFileReader(int fd, FileOutput* failTo) {
  auto* reader = new (std::nothrow) Reader{fd, failTo};
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
  AVIOContext* io = reader && buffer
                        ? avio_alloc_context(buffer, kIoBufferBytes, 0, reader, &ReadBytes, nullptr, &SeekReader)
                        : nullptr;
  // Either allocation may have failed; both frees accept null.
  if (io == nullptr) {
    av_free(buffer);
    delete reader;
  }
  return io;
}

void CloseFileReader(AVIOContext** reader) {
  if (*reader == nullptr) return;
  // The Reader is reachable only through the context, so it goes first. The last call nulls the
  // caller's pointer, which makes a second close harmless.
  delete static_cast<Reader*>((*reader)->opaque);
  av_freep(&(*reader)->buffer);
  avio_context_free(reader);
}

}  // namespace standin
