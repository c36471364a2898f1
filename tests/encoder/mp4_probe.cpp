/*
 * Reads a media file back through FFmpeg so a test can check what was written. Probe goes through
 * the container alone: it opens the file, takes stream facts from the headers, then walks the
 * packets for times and sizes, decoding no pictures itself. DecodePictures opens the file anew and
 * runs the video packets through a decoder and a scaler to get packed BGR pictures. The two share
 * only Open and its owning handle, so they can be called in either order. A file that can't be
 * opened gives a result with opened not set, or an empty list.
 */
#include "tests/encoder/mp4_probe.h"

#include <algorithm>
#include <filesystem>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace mp4_probe {
namespace {

// Ticks of 100 ns. A pts of 512 in a 1/15360 time base is 1/30 s and becomes 333333.
constexpr AVRational kUnits = {1, 10000000};

struct InputCloser {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

// Null means failure. avformat_open_input frees the context itself when it fails; after that the
// handle owns it, so the second early return closes the file too.
Input Open(const std::string& path) {
  AVFormatContext* context = nullptr;
  if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return nullptr;
  Input input(context);
  if (avformat_find_stream_info(context, nullptr) < 0) return nullptr;
  return input;
}

}  // namespace

File Probe(const std::string& path) {
  File file;
  std::error_code error;
  // The error_code overload doesn't throw; on failure it returns the largest unsigned value, which
  // the cast turns into -1.
  file.size = int64_t(std::filesystem::file_size(path, error));
  Input input = Open(path);
  if (!input) return file;
  file.opened = true;
  for (unsigned s = 0; s < input->nb_streams; ++s) {
    const AVStream* stream = input->streams[s];
    const AVCodecParameters* codec = stream->codecpar;
    Stream* target = nullptr;
    // The increment runs for each video stream, so the count is complete while only the first one
    // fills the details. Audio works likewise.
    if (codec->codec_type == AVMEDIA_TYPE_VIDEO && file.videoStreams++ == 0) target = &file.video;
    if (codec->codec_type == AVMEDIA_TYPE_AUDIO && file.audioStreams++ == 0) target = &file.audio;
    if (!target) continue;
    target->present = true;
    target->codec = avcodec_get_name(codec->codec_id);
    target->profile = codec->profile;
    target->width = codec->width;
    target->height = codec->height;
    target->frameRate = av_q2d(stream->avg_frame_rate);
    // A stream of unknown duration leaves end as it was. An unset start counts as 0, because
    // AV_NOPTS_VALUE is a huge negative number that would ruin the sum.
    if (stream->duration != AV_NOPTS_VALUE)
      target->end = av_rescale_q((stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0) + stream->duration,
                                 stream->time_base, kUnits);
    target->sampleRate = codec->sample_rate;
    target->channels = codec->ch_layout.nb_channels;
  }
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(input.get(), packet) >= 0) {
    const AVStream* stream = input->streams[packet->stream_index];
    Stream* target = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO   ? &file.video
                     : stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO ? &file.audio
                                                                          : nullptr;
    // A packet without a pts adds neither a time nor its bytes.
    if (target && packet->pts != AV_NOPTS_VALUE) {
      const int64_t time = av_rescale_q(packet->pts, stream->time_base, kUnits);
      target->times.push_back(time);
      target->bytes += packet->size;
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  // Packets arrive in decoding order, which differs from display order when there are B-frames;
  // sorting puts the times in display order.
  std::sort(file.video.times.begin(), file.video.times.end());
  std::sort(file.audio.times.begin(), file.audio.times.end());
  return file;
}

std::vector<std::vector<uint8_t>> DecodePictures(const std::string& path, int count) {
  std::vector<std::vector<uint8_t>> pictures;
  Input input = Open(path);
  if (!input) return pictures;
  const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) return pictures;
  const AVCodecParameters* parameters = input->streams[index]->codecpar;
  const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
  AVCodecContext* context = avcodec_alloc_context3(decoder);
  avcodec_parameters_to_context(context, parameters);
  avcodec_open2(context, decoder, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* scaler = nullptr;
  // One packet may yield no frame or several, so this takes frames until the decoder has none
  // ready. The count is tested first, so no frame is pulled beyond those asked for.
  auto drain = [&] {
    while (int(pictures.size()) < count && avcodec_receive_frame(context, frame) >= 0) {
      // The colour description in the stream decides the matrix and range.
      scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                    frame->height, AV_PIX_FMT_BGR24, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr,
                                    nullptr, nullptr);
      const int* coefficients = sws_getCoefficients(frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709
                                                                                            : SWS_CS_ITU601);
      // Output is full range; the zero and the two 1 << 16 (1.0 in 16.16 fixed point) leave
      // brightness, contrast and saturation alone.
      sws_setColorspaceDetails(scaler, coefficients, frame->color_range == AVCOL_RANGE_JPEG, coefficients, 1, 0,
                               1 << 16, 1 << 16);
      // libswscale writes a few bytes past the last pixel: convert with slack, then trim.
      const size_t pictureBytes = size_t(frame->width) * frame->height * 3;
      std::vector<uint8_t> picture(pictureBytes + AV_INPUT_BUFFER_PADDING_SIZE);
      uint8_t* planes[1] = {picture.data()};
      // Rows are packed without padding, top row first: a 64x48 picture has strides of 192 and
      // 9216 bytes.
      const int strides[1] = {frame->width * 3};
      sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
      picture.resize(pictureBytes);
      pictures.push_back(std::move(picture));
      av_frame_unref(frame);
    }
  };
  while (int(pictures.size()) < count && av_read_frame(input.get(), packet) >= 0) {
    if (packet->stream_index == index) avcodec_send_packet(context, packet);
    av_packet_unref(packet);
    drain();
  }
  // A null packet starts flushing, which brings out frames the decoder still holds for reordering.
  // With enough pictures already, the drain does nothing.
  avcodec_send_packet(context, nullptr);
  drain();
  sws_freeContext(scaler);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  return pictures;
}

}  // namespace mp4_probe
