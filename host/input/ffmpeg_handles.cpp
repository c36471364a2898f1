#include "host/input/ffmpeg_handles.h"

#include <unistd.h>

#include <cerrno>

#include "host/input/local_file.h"

namespace {

// Big enough that a 1080p stream costs a few reads per frame.
constexpr int kReadBlockBytes = 256 * 1024;

int Descriptor(void* opaque) { return static_cast<int>(reinterpret_cast<intptr_t>(opaque)); }

int ReadBlock(void* opaque, uint8_t* buffer, int size) {
  for (;;) {
    ssize_t got = read(Descriptor(opaque), buffer, static_cast<size_t>(size));
    if (got > 0) return static_cast<int>(got);
    if (got == 0) return AVERROR_EOF;
    if (errno != EINTR) return AVERROR(errno);
  }
}

int64_t SeekTo(void* opaque, int64_t offset, int whence) {
  const int fd = Descriptor(opaque);
  if (whence & AVSEEK_SIZE) {
    off_t here = lseek(fd, 0, SEEK_CUR);
    off_t end = lseek(fd, 0, SEEK_END);
    if (here < 0 || end < 0 || lseek(fd, here, SEEK_SET) < 0) return AVERROR(errno);
    return end;
  }
  off_t at = lseek(fd, offset, whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : at;
}

// A demuxer that follows a reference (a playlist entry, an external data reference, a
// concatenation list) would open a URL of the file's choosing.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

void FreeReader(AVIOContext* io) {
  if (io == nullptr) return;
  close(Descriptor(io->opaque));
  av_freep(&io->buffer);
  avio_context_free(&io);
}

}  // namespace

void FormatCloser::operator()(AVFormatContext* c) const {
  AVIOContext* own = c != nullptr && (c->flags & AVFMT_FLAG_CUSTOM_IO) ? c->pb : nullptr;
  avformat_close_input(&c);
  FreeReader(own);
}

bool OpenMediaFile(const std::string& path, FormatHandle* format, std::string* error, AVMediaType only) {
  std::string problem;
  int fd = OpenLocalFile(path, &problem);
  if (fd < 0) {
    *error = path + ": " + problem;
    return false;
  }
  auto* buffer = static_cast<uint8_t*>(av_malloc(kReadBlockBytes));
  AVIOContext* io = buffer == nullptr
                        ? nullptr
                        : avio_alloc_context(buffer, kReadBlockBytes, 0, reinterpret_cast<void*>(intptr_t{fd}),
                                             ReadBlock, nullptr, SeekTo);
  AVFormatContext* raw = io == nullptr ? nullptr : avformat_alloc_context();
  if (raw == nullptr) {
    if (io != nullptr)
      FreeReader(io);
    else {
      av_free(buffer);
      close(fd);
    }
    *error = path + ": out of memory";
    return false;
  }
  raw->pb = io;
  raw->flags |= AVFMT_FLAG_CUSTOM_IO;
  raw->io_open = RefuseNestedOpen;
  // Demuxers that open their references as contexts of their own (concatenation lists)
  // inherit the protocol list but not io_open: a list naming no protocol refuses them.
  raw->protocol_whitelist = av_strdup("no-protocol-at-all");
  // The name is only a hint for probing by extension; FFmpeg never opens it.
  int result = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
  if (result < 0) {
    // avformat_open_input freed the context on failure but not our reader.
    FreeReader(io);
    *error = path + ": cannot be read as video or sound (" + AvErrorText(result) + ")";
    return false;
  }
  format->reset(raw);
  // The demuxer reads past the packets of streams it is told to discard, and the probe
  // below then decodes none of them: a reader of the sound never decodes pictures.
  if (only != AVMEDIA_TYPE_UNKNOWN)
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
      const AVMediaType type = raw->streams[i]->codecpar->codec_type;
      if (type != only && type != AVMEDIA_TYPE_UNKNOWN) raw->streams[i]->discard = AVDISCARD_ALL;
    }
  result = avformat_find_stream_info(raw, nullptr);
  if (result < 0) {
    *error = path + ": cannot be read as video or sound (" + AvErrorText(result) + ")";
    return false;
  }
  return true;
}

bool OpenDecoder(const std::string& path, AVMediaType type, FormatHandle* format, CodecHandle* codec, int* streamIndex,
                 std::string* error) {
  *streamIndex = -1;
  if (!OpenMediaFile(path, format, error, type)) return false;
  AVFormatContext* raw = format->get();
  // A song's cover picture is a video stream of one picture with no time: not the
  // pictures of a timeline. A file with real pictures besides has them taken.
  int wanted = -1;
  bool cover = false;
  for (unsigned i = 0; i < raw->nb_streams; ++i)
    if (raw->streams[i]->codecpar->codec_type == type) {
      if (raw->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC)
        cover = true;
      else if (wanted < 0)
        wanted = static_cast<int>(i);
    }
  if (cover && wanted < 0) {
    *error = path + ": has only a cover picture, no video";
    return false;
  }
  const AVCodec* decoder = nullptr;
  int index = av_find_best_stream(raw, type, cover ? wanted : -1, -1, &decoder, 0);
  if (index == AVERROR_STREAM_NOT_FOUND) return true;
  if (index < 0 || decoder == nullptr) {
    *error = path + ": no decoder for its " + av_get_media_type_string(type) + " stream";
    return false;
  }
  codec->reset(avcodec_alloc_context3(decoder));
  AVCodecContext* c = codec->get();
  if (c == nullptr || avcodec_parameters_to_context(c, raw->streams[index]->codecpar) < 0) {
    *error = path + ": cannot open the " + decoder->name + " decoder";
    return false;
  }
  // 0: one thread a core, frames and slices in parallel where the decoder can.
  c->thread_count = 0;
  c->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  if (avcodec_open2(c, decoder, nullptr) < 0) {
    *error = path + ": cannot open the " + decoder->name + " decoder";
    return false;
  }
  c->pkt_timebase = raw->streams[index]->time_base;
  *streamIndex = index;
  return true;
}

bool FeedDecoder(AVFormatContext* format, AVCodecContext* codec, AVPacket* packet, int stream, bool* flushing,
                 TimestampSegments* segments, std::set<int64_t>* corrupt) {
  if (av_read_frame(format, packet) < 0) {
    *flushing = true;
    avcodec_send_packet(codec, nullptr);
    return true;
  }
  if (segments != nullptr && packet->stream_index == stream) segments->Apply(packet);
  const int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
  if (corrupt != nullptr && packet->stream_index == stream && (packet->flags & AV_PKT_FLAG_CORRUPT) &&
      time != AV_NOPTS_VALUE)
    corrupt->insert(time);
  const int sent = packet->stream_index == stream ? avcodec_send_packet(codec, packet) : 0;
  av_packet_unref(packet);
  return sent >= 0;
}
