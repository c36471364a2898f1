#include "platform/linux/ffmpeg/media_encoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

#include "platform/linux/common/stderr_trace.h"
#include "platform/linux/ffmpeg/rgb_to_yuv.h"
#include "standin/mf_results.h"

namespace standin {
namespace {

// The encoders open when writing begins; what they refuse or change is said on its trace.
constexpr char kBeginWriting[] = "IMFSinkWriter::BeginWriting";
constexpr int64_t kKilobit = 1000;  // bits; libx264 takes its rates in whole kbit/s

std::string Kilobits(int64_t bitsPerSecond) {
  char text[32];
  std::snprintf(text, sizeof text, "%g kbit/s", static_cast<double>(bitsPerSecond) / 1000.0);
  return text;
}

const char* ProfileName(UINT32 profile) {
  switch (profile) {
    case kH264Baseline:
      return "baseline";
    case kH264Main:
      return "main";
    default:
      return "high";
  }
}

// A failed FFmpeg call of an encoder as the writer's result. libx264 reports an
// allocation it could not make only as a failure of an external library; errno, cleared
// before the call, still holds what the allocation met.
HRESULT EncoderFailure(int error, HRESULT otherwise) {
  return error == AVERROR(ENOMEM) || errno == ENOMEM ? E_OUTOFMEMORY : otherwise;
}

// `stream` names what was asked, for the trace line when the encoder refuses it.
HRESULT Open(AVCodecContext* context, AVDictionary** options, const std::string& stream,
             std::unique_ptr<MediaEncoder>* encoder) {
  std::unique_ptr<MediaEncoder> made(new (std::nothrow) MediaEncoder(context));
  if (!made) {
    avcodec_free_context(&context);
    av_dict_free(options);
    return E_OUTOFMEMORY;
  }
  // A failed open takes the codec out of the context.
  const std::string codecName = context->codec->name;
  errno = 0;
  const int opened = avcodec_open2(context, nullptr, options);
  av_dict_free(options);
  if (opened < 0) {
    const HRESULT failure = EncoderFailure(opened, MF_E_INVALIDMEDIATYPE);
    if (failure == E_OUTOFMEMORY) return failure;  // the writer says so
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(opened, reason, sizeof reason);
    TraceLine(kBeginWriting, codecName + " did not open for " + stream + ": " + reason);
    return failure;
  }
  *encoder = std::move(made);
  return S_OK;
}

}  // namespace

MediaEncoder::MediaEncoder(AVCodecContext* context) : context_(context), packet_(av_packet_alloc()) {}

MediaEncoder::~MediaEncoder() {
  av_packet_free(&packet_);
  avcodec_free_context(&context_);
}

HRESULT MediaEncoder::Encode(const AVFrame* frame, const std::function<HRESULT(AVPacket*)>& deliver) {
  if (packet_ == nullptr) return E_OUTOFMEMORY;
  errno = 0;
  if (const int sent = avcodec_send_frame(context_, frame); sent < 0) return EncoderFailure(sent, E_FAIL);
  for (;;) {
    errno = 0;
    const int received = avcodec_receive_packet(context_, packet_);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return S_OK;
    if (received < 0) return EncoderFailure(received, E_FAIL);
    const HRESULT delivered = deliver(packet_);
    av_packet_unref(packet_);
    if (FAILED(delivered)) return delivered;
  }
}

HRESULT OpenH264Encoder(const VideoStreamFormat& format, std::unique_ptr<MediaEncoder>* encoder) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (codec == nullptr) {
    TraceLine(kBeginWriting, "FFmpeg has no libx264 encoder for the H.264 stream");
    return MF_E_INVALIDMEDIATYPE;
  }
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (context == nullptr) return E_OUTOFMEMORY;
  context->width = format.width;
  context->height = format.height;
  context->pix_fmt = AV_PIX_FMT_YUV420P;
  // Square pixels, said in the stream and, through it, in the MP4's pasp box.
  context->sample_aspect_ratio = {1, 1};
  context->time_base = {1, kVideoTicksPerSecond};
  context->framerate = {format.rateNumerator, format.rateDenominator};
  // A bitrate the encoder cannot hold is raised to its least, not refused; 0 keeps
  // libx264's own quality-based default.
  const UINT32 bitrate = format.bitrate > 0 ? std::max(format.bitrate, kMinVideoBitrate) : 0;
  if (bitrate != format.bitrate)
    TraceLine(kBeginWriting, "H.264 bitrate " + std::to_string(format.bitrate) + " bit/s raised to " +
                                 std::to_string(bitrate) + " bit/s, the least libx264 takes (it counts whole kbit/s)");
  context->bit_rate = bitrate;
  // An average bitrate over the whole stream, with no buffer bound and no filler: every
  // byte of the file is picture, and an easy picture may take less than asked. libx264's
  // own tolerance lets a stream whose pictures grow harder as it goes (a zoom) end 8% above
  // the bitrate in 10 s; held to a tenth of it, the same stream ends within 1% and its
  // picture is better, as the bits go where the stream needs them rather than early.
  const bool heldClose = format.averageHeldClose && bitrate > 0;
  // A cap on top: no stretch of the stream spends more than its share of the highest
  // bitrate plus the buffer, so a stream whose first seconds are far harder than the
  // encoder guessed cannot run over (without it, 2 s of camera grain ends at twice the
  // bitrate). libx264 counts kbit/s and takes a cap at the average itself for constant
  // bitrate, spending on easy pictures to keep the buffer from filling (a textured 30 s
  // then ends 1.3% over): the cap stands one kbit/s above the average. Under the cap the
  // tolerance of a tenth only leaves the budget unspent (10 s of grain: 95.7% of the
  // size against 98.6% with libx264's own).
  const bool capped = heldClose && format.bufferBits > 0;
  if (capped) {
    context->rc_max_rate = std::max<int64_t>(format.maxBitrate, int64_t{bitrate} + kKilobit);
    context->rc_buffer_size = static_cast<int>(std::min<UINT32>(format.bufferBits, INT32_MAX));
  }
  const int64_t keyint = int64_t{kMaxKeyframeSeconds} * format.rateNumerator / format.rateDenominator;
  context->gop_size = static_cast<int>(keyint < 1 ? 1 : keyint > 100'000 ? 100'000 : keyint);
  const bool bt709 = UsesBt709(format.height);
  context->colorspace = bt709 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
  context->color_primaries = bt709 ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
  context->color_trc = bt709 ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
  context->color_range = AVCOL_RANGE_MPEG;
  context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;  // the MP4 track carries the parameter sets
  context->thread_count = 0;                      // as many as the process may use
  AVDictionary* options = nullptr;
  av_dict_set(&options, "preset", kX264Preset, 0);
  av_dict_set(&options, "profile", ProfileName(format.profile), 0);
  // The stream's own timing then carries the frame rate (the VUI's tick is one frame, not
  // the 100-ns time base), so a raw stream copied out of the file plays at its rate; the
  // caller's sample times still pass through unchanged.
  std::string parameters = "force-cfr=1";
  if (!format.bFrames) parameters += ":bframes=0";
  if (!format.cabac) parameters += ":cabac=0";
  if (heldClose && !capped) parameters += ":ratetol=0.1";
  av_dict_set(&options, "x264-params", parameters.c_str(), 0);
  return Open(context, &options,
              std::to_string(format.width) + "x" + std::to_string(format.height) + " at " +
                  std::to_string(format.rateNumerator) + "/" + std::to_string(format.rateDenominator) + " fps, " +
                  std::to_string(bitrate) + " bit/s" +
                  (capped ? ", at most " + std::to_string(context->rc_max_rate) + " bit/s over a buffer of " +
                                std::to_string(context->rc_buffer_size) + " bits"
                          : ""),
              encoder);
}

HRESULT OpenAacEncoder(const AudioStreamFormat& format, std::unique_ptr<MediaEncoder>* encoder) {
  const AVCodec* codec = avcodec_find_encoder_by_name("aac");
  if (codec == nullptr) {
    TraceLine(kBeginWriting, "FFmpeg has no AAC encoder for the audio stream");
    return MF_E_INVALIDMEDIATYPE;
  }
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (context == nullptr) return E_OUTOFMEMORY;
  context->sample_fmt = AV_SAMPLE_FMT_FLTP;
  context->sample_rate = format.sampleRate;
  av_channel_layout_default(&context->ch_layout, format.channels);
  context->bit_rate = int64_t{format.bytesPerSecond} * 8;
  context->profile = FF_PROFILE_AAC_LOW;
  context->time_base = {1, format.sampleRate};
  context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  const int64_t asked = context->bit_rate;
  const std::string stream = std::to_string(format.sampleRate) + " Hz, " + std::to_string(format.channels) +
                             (format.channels == 1 ? " channel" : " channels");
  const HRESULT opened = Open(context, &options, stream + ", " + Kilobits(asked), encoder);
  // The encoder holds at most 6144 bits a channel in each frame of 1024 samples, so at a
  // low sample rate it lowers the bitrate it was given; the file then has less than asked.
  if (SUCCEEDED(opened) && (*encoder)->Context()->bit_rate < asked)
    TraceLine(kBeginWriting, "AAC at " + stream + ": " + Kilobits(asked) + " asked, the encoder holds at most " +
                                 Kilobits((*encoder)->Context()->bit_rate) +
                                 " at this sample rate and uses that (less where the sound needs less)");
  return opened;
}

}  // namespace standin
