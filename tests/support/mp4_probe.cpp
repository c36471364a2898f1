/*
 * Turns an MP4 into plain values a test can compare, by two routes. Probe and DecodePictures go
 * through FFmpeg and both start from Open: Probe fills a Stream from the codec parameters and then
 * reads the file through for packet times and sizes, while DecodePictures stops as soon as it has
 * enough pictures. The box functions walk the raw bytes instead, so they also give an answer for a
 * file that is cut off in the middle of a box.
 */
#include "tests/support/mp4_probe.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace mp4_probe {
namespace {

// Times from all streams are rescaled to this base so they can be compared: a pts of 512 at
// 1/15360 is a thirtieth of a second and becomes 333333.
constexpr AVRational kUnits = {1, 10000000};

struct InputCloser {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

// Gives null on failure. avformat_open_input frees the context itself when it fails, so Input
// takes ownership only after it has succeeded; from then on an early return closes the file.
Input Open(const std::string& path) {
  AVFormatContext* context = nullptr;
  if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return nullptr;
  Input input(context);
  if (avformat_find_stream_info(context, nullptr) < 0) return nullptr;
  return input;
}

// The bits of an H.264 parameter set after its NAL header, read from the first.
class BitReader {
 public:
  BitReader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
  // Reads the most significant bit of each byte first. Past the end it gives 0 and stays where it
  // is, so a short parameter set is never read beyond its bytes.
  int Bit() {
    if (at_ / 8 >= size_) return 0;
    const int bit = (bytes_[at_ / 8] >> (7 - at_ % 8)) & 1;
    ++at_;
    return bit;
  }
  // ue(v), Exp-Golomb.
  uint32_t Unsigned() {
    // The zeros before the first 1 say how many bits follow it. For 00101 there are two, so value
    // goes 1, 2, 5 and the result is 4. The limit of 32 ends the count when the bits have run out
    // and Bit() gives nothing but zeros.
    int zeros = 0;
    while (Bit() == 0 && zeros < 32) ++zeros;
    uint32_t value = 1;
    for (int k = 0; k < zeros; ++k) value = (value << 1) | uint32_t(Bit());
    return value - 1;
  }

 private:
  const uint8_t* bytes_;
  size_t size_;
  size_t at_ = 0;
};

// entropy_coding_mode_flag of the first picture parameter set in an avcC record.
int CabacOf(const uint8_t* avcc, size_t size) {
  if (size < 7 || avcc[0] != 1) return -1;
  size_t at = 6;
  // The low five bits of byte 5 count the sequence parameter sets. Each is a two-byte big-endian
  // length and its bytes, and all must be stepped over to reach the picture parameter sets.
  for (int sets = avcc[5] & 0x1f; sets > 0; --sets) {
    if (at + 2 > size) return -1;
    at += 2 + size_t((avcc[at] << 8) | avcc[at + 1]);
  }
  if (at + 3 > size || avcc[at] == 0) return -1;
  const size_t length = size_t((avcc[at + 1] << 8) | avcc[at + 2]);
  if (at + 3 + length > size || length < 2) return -1;
  // length counts the one-byte NAL header too, hence one byte further on and one byte less.
  BitReader bits(avcc + at + 4, length - 1);  // past the NAL header
  bits.Unsigned();                            // pic_parameter_set_id
  bits.Unsigned();                            // seq_parameter_set_id
  return bits.Bit();
}

}  // namespace

File Probe(const std::string& path) {
  File file;
  std::error_code error;
  // For a missing file file_size returns its largest value, which becomes -1 here.
  file.size = int64_t(std::filesystem::file_size(path, error));
  Input input = Open(path);
  if (!input) return file;
  file.opened = true;
  for (unsigned s = 0; s < input->nb_streams; ++s) {
    const AVStream* stream = input->streams[s];
    const AVCodecParameters* codec = stream->codecpar;
    Stream* target = nullptr;
    // The increment counts every video stream, but only the first one gets to fill file.video; the
    // audio line below works alike.
    if (codec->codec_type == AVMEDIA_TYPE_VIDEO && file.videoStreams++ == 0) target = &file.video;
    if (codec->codec_type == AVMEDIA_TYPE_AUDIO && file.audioStreams++ == 0) target = &file.audio;
    if (!target) continue;
    target->present = true;
    target->codec = avcodec_get_name(codec->codec_id);
    target->profile = codec->profile;
    target->width = codec->width;
    target->height = codec->height;
    target->frameRate = av_q2d(stream->avg_frame_rate);
    if (stream->duration != AV_NOPTS_VALUE)
      target->end = av_rescale_q((stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0) + stream->duration,
                                 stream->time_base, kUnits);
    target->sampleRate = codec->sample_rate;
    target->channels = codec->ch_layout.nb_channels;
    if (codec->codec_id == AV_CODEC_ID_H264 && codec->extradata != nullptr)
      target->cabac = CabacOf(codec->extradata, size_t(codec->extradata_size));
    if (codec->codec_id == AV_CODEC_ID_H264) target->reorderDepth = codec->video_delay;
  }
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(input.get(), packet) >= 0) {
    const AVStream* stream = input->streams[packet->stream_index];
    Stream* target = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO   ? &file.video
                     : stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO ? &file.audio
                                                                          : nullptr;
    if (target && packet->pts != AV_NOPTS_VALUE) {
      const int64_t time = av_rescale_q(packet->pts, stream->time_base, kUnits);
      target->times.push_back(time);
      target->bytes += packet->size;
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  // Packets come in decoding order, which differs from presentation order when there are B-frames.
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
  // One packet may release no picture or several, so this takes whatever the decoder has ready, up
  // to count.
  auto drain = [&] {
    while (int(pictures.size()) < count && avcodec_receive_frame(context, frame) >= 0) {
      // The colour description in the stream decides the matrix and range.
      scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                    frame->height, AV_PIX_FMT_BGR24, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr,
                                    nullptr);
      const int* coefficients =
          sws_getCoefficients(frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
      // The source range follows the frame and the output is full range. Brightness stays at 0,
      // and contrast and saturation are 1.0 in 16.16 fixed point.
      sws_setColorspaceDetails(scaler, coefficients, frame->color_range == AVCOL_RANGE_JPEG, coefficients, 1, 0,
                               1 << 16, 1 << 16);
      // libswscale writes a few bytes past the last pixel: convert with slack, then trim.
      const size_t pictureBytes = size_t(frame->width) * frame->height * 3;
      std::vector<uint8_t> picture(pictureBytes + AV_INPUT_BUFFER_PADDING_SIZE);
      uint8_t* planes[1] = {picture.data()};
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
  // A null packet tells the decoder that the input is over, which makes it give out the pictures
  // it still holds for reordering.
  avcodec_send_packet(context, nullptr);
  drain();
  sws_freeContext(scaler);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  return pictures;
}

namespace {

struct Box {
  std::string type;
  uint64_t end;  // where the box ends, by its own size; past the file's end when cut off
};

std::vector<Box> Boxes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  std::vector<Box> boxes;
  for (size_t at = 0; at + 8 <= bytes.size();) {
    uint64_t size = 0;
    for (int k = 0; k < 4; ++k) size = size << 8 | uint8_t(bytes[at + size_t(k)]);
    // A size field of 1 means that the real size is the 64-bit number after the type.
    if (size == 1 && at + 16 <= bytes.size()) {
      size = 0;
      for (int k = 8; k < 16; ++k) size = size << 8 | uint8_t(bytes[at + size_t(k)]);
    }
    // The box is listed before its size is checked, so a last box with size 0 still appears. A
    // size below the 8 header bytes could not move the walk forward, so it ends there.
    boxes.push_back({bytes.substr(at + 4, 4), at + size});
    if (size < 8) break;
    at += size;
  }
  return boxes;
}

}  // namespace

std::vector<std::string> TopLevelBoxes(const std::string& path) {
  std::vector<std::string> types;
  for (const Box& box : Boxes(path)) types.push_back(box.type);
  return types;
}

// Later boxes overwrite earlier ones. With mdat boxes ending at 500 and 900 and 700 bytes on disk,
// the answer is 500.
int64_t WholeFragmentsBytes(const std::string& path) {
  const int64_t onDisk = int64_t(std::filesystem::file_size(path));
  int64_t whole = 0;
  for (const Box& box : Boxes(path))
    if (box.type == "mdat" && int64_t(box.end) <= onDisk) whole = int64_t(box.end);
  return whole;
}

size_t IndexOf(const std::vector<std::string>& boxes, const std::string& type) {
  for (size_t k = 0; k < boxes.size(); ++k)
    if (boxes[k] == type) return k;
  return boxes.size();
}

}  // namespace mp4_probe
