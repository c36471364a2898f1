/*
 * Writes an MP4 file by giving FFmpeg's muxer a custom I/O context whose callbacks use plain file
 * descriptors. The order is Create, AddStream for each track, WriteHeader, Write for the packets,
 * then Finish. Muxer calls run under one mutex and call back into WriteBytes and Seek on the same
 * thread. The callbacks can only return FFmpeg error codes, so the exact cause is kept in
 * failure_, which the outer call then returns.
 */
#include "platform/linux/media/mp4_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "platform/linux/common/operation_gate.h"

namespace standin {
namespace {

// HRESULT_FROM_WIN32 of the platform's error for each failure of a file call.
constexpr HRESULT kPathNotFound = static_cast<HRESULT>(0x80070003);  // ERROR_PATH_NOT_FOUND
constexpr HRESULT kDiskFull = static_cast<HRESULT>(0x80070070);      // ERROR_DISK_FULL
constexpr HRESULT kFileTooLarge = static_cast<HRESULT>(0x800700DF);  // ERROR_FILE_TOO_LARGE
constexpr HRESULT kWriteFault = static_cast<HRESULT>(0x8007001D);    // ERROR_WRITE_FAULT

HRESULT FromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return E_ACCESSDENIED;
    case ENOSPC:
    case EDQUOT:
      return kDiskFull;
    case EFBIG:
      return kFileTooLarge;
    case ENOMEM:
      return E_OUTOFMEMORY;
    default:
      return kWriteFault;
  }
}

constexpr int kIoBufferBytes = 256 * 1024;

}  // namespace

HRESULT Mp4File::Create(const std::string& path, std::unique_ptr<Mp4File>* file) {
  std::unique_ptr<Mp4File> made(new (std::nothrow) Mp4File);
  if (!made) return E_OUTOFMEMORY;
  if (avformat_alloc_output_context2(&made->format_, av_guess_format("mp4", nullptr, nullptr), nullptr, nullptr) < 0)
    return E_OUTOFMEMORY;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
  if (buffer == nullptr) return E_OUTOFMEMORY;
  // On success the buffer belongs to the I/O context, which may replace it; the destructor
  // therefore frees io_->buffer and not this pointer.
  made->io_ = avio_alloc_context(buffer, kIoBufferBytes, 1, made.get(), nullptr, &Mp4File::WriteBytes, &Mp4File::Seek);
  if (made->io_ == nullptr) {
    av_free(buffer);
    return E_OUTOFMEMORY;
  }
  made->format_->pb = made->io_;
  made->format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  // Opened last, because O_TRUNC empties an existing file: running out of memory above leaves that
  // file untouched.
  made->fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (made->fd_ < 0) return FromErrno(errno);
  *file = std::move(made);
  return S_OK;
}

Mp4File::~Mp4File() {
  if (format_) avformat_free_context(format_);
  if (io_) {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  if (fd_ >= 0) ::close(fd_);
}

// Keeps the first failure. On a full disk WriteBytes records kDiskFull, and the kWriteFault its
// caller passes afterwards changes nothing. It takes no lock, since its callers already hold
// mutex_ and locking again would deadlock.
HRESULT Mp4File::Fail(HRESULT result) {
  if (SUCCEEDED(failure_)) failure_ = result;
  return failure_;
}

int Mp4File::WriteBytes(void* opaque, uint8_t* bytes, int size) {
  auto* file = static_cast<Mp4File*>(opaque);
  // Called inside FFmpeg, which an exception must not cross.
  HRESULT gate;
  try {
    gate = EnterOperationWith("SinkWriter::FileWrite", [&] { return std::to_string(size); });
  } catch (...) {
    gate = kWriteFault;
  }
  if (FAILED(gate)) {
    file->Fail(gate);
    return AVERROR(EIO);
  }
  int written = 0;
  // A write may take only part of the bytes: if 100,000 of 262,144 are taken, the next round
  // offers the other 162,144. A result of 0 ends the loop as a full disk, or it could spin
  // forever.
  while (written < size) {
    const ssize_t done = ::write(file->fd_, bytes + written, static_cast<size_t>(size - written));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      file->Fail(done < 0 ? FromErrno(errno) : kDiskFull);
      return AVERROR(EIO);
    }
    written += static_cast<int>(done);
  }
  return written;
}

int64_t Mp4File::Seek(void* opaque, int64_t offset, int whence) {
  auto* file = static_cast<Mp4File*>(opaque);
  // A question for the file's size, not a move: the position is put back so that the next write
  // lands where the muxer expects it.
  if (whence & AVSEEK_SIZE) {
    const off_t here = ::lseek(file->fd_, 0, SEEK_CUR);
    const off_t end = ::lseek(file->fd_, 0, SEEK_END);
    if (here < 0 || end < 0 || ::lseek(file->fd_, here, SEEK_SET) < 0) return AVERROR(errno);
    return end;
  }
  const off_t at = ::lseek(file->fd_, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : at;
}

// The encoder must already be open, since its parameter sets are copied here. No lock is taken, so
// tracks are added before other threads write.
HRESULT Mp4File::AddStream(const AVCodecContext* encoder, int* index) {
  AVStream* stream = avformat_new_stream(format_, nullptr);
  if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, encoder) < 0) return E_OUTOFMEMORY;
  stream->time_base = encoder->time_base;
  if (encoder->codec_type == AVMEDIA_TYPE_VIDEO) stream->avg_frame_rate = encoder->framerate;
  *index = stream->index;
  return S_OK;
}

HRESULT Mp4File::WriteHeader() {
  std::lock_guard lock(mutex_);
  if (avformat_write_header(format_, nullptr) < 0) return Fail(kWriteFault);
  return failure_;
}

HRESULT Mp4File::Write(int index, AVPacket* packet, AVRational encoderTimeBase) {
  std::lock_guard lock(mutex_);
  if (FAILED(failure_)) return failure_;
  packet->stream_index = index;
  // The muxer may change a track's time base when it writes the header, so the stream's current
  // one is read here. From 1/48000 to 1/90000, a time of 48,000 becomes 90,000.
  av_packet_rescale_ts(packet, encoderTimeBase, format_->streams[index]->time_base);
  if (av_interleaved_write_frame(format_, packet) < 0) return Fail(kWriteFault);
  return failure_;
}

HRESULT Mp4File::Finish() {
  std::lock_guard lock(mutex_);
  if (FAILED(failure_)) return failure_;
  if (av_write_trailer(format_) < 0) return Fail(kWriteFault);
  avio_flush(io_);
  // avio_flush returns nothing; a failed write shows only in the context's error field.
  if (io_->error < 0) return Fail(kWriteFault);
  const int fd = fd_;
  // Cleared before closing, so that the destructor cannot close the same number again, even when
  // close reports an error.
  fd_ = -1;
  if (::close(fd) != 0) return Fail(FromErrno(errno));
  return failure_;
}

}  // namespace standin
