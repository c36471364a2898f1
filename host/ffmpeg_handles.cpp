/*
 * Opens a media file together with the decoder for one kind of stream, giving each FFmpeg object
 * to its owning handle as soon as it exists, so an early return needs no cleanup.
 */
#include "host/ffmpeg_handles.h"

bool OpenDecoder(const std::string& path, AVMediaType type, FormatHandle* format, CodecHandle* codec,
                 int* streamIndex, std::string* error) {
  *streamIndex = -1;
  AVFormatContext* raw = nullptr;
  int result = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
  if (result < 0) {
    *error = path + ": " + AvErrorText(result);
    return false;
  }
  format->reset(raw);
  result = avformat_find_stream_info(raw, nullptr);
  if (result < 0) {
    *error = path + ": " + AvErrorText(result);
    return false;
  }
  const AVCodec* decoder = nullptr;
  int index = av_find_best_stream(raw, type, -1, -1, &decoder, 0);
  // No such stream counts as success: codec is left alone and *streamIndex stays -1, which callers
  // test.
  if (index == AVERROR_STREAM_NOT_FOUND) return true;
  if (index < 0 || decoder == nullptr) {
    *error = path + ": no decoder for its " + av_get_media_type_string(type) + " stream";
    return false;
  }
  codec->reset(avcodec_alloc_context3(decoder));
  AVCodecContext* c = codec->get();
  if (c == nullptr || avcodec_parameters_to_context(c, raw->streams[index]->codecpar) < 0 ||
      avcodec_open2(c, decoder, nullptr) < 0) {
    *error = path + ": cannot open the " + decoder->name + " decoder";
    return false;
  }
  // Without the packets' time base the decoder cannot turn skipped samples into shifted
  // timestamps.
  c->pkt_timebase = raw->streams[index]->time_base;
  *streamIndex = index;
  return true;
}
