/*
 * Turns raw frames into H.264 or AAC packets through FFmpeg. Each opener fills an encoder context
 * from the stream's format, then the shared Open wraps it in a MediaEncoder, which owns it from
 * then on, and opens the codec. Encode pushes one frame in and hands whatever packets are ready to
 * the caller's function; a last call with a null frame drains what the encoder still holds.
 */
#include "platform/linux/media/media_encoder.h"

#include <algorithm>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include "platform/linux/media/rgb_to_yuv.h"

namespace standin {
namespace {

const char* ProfileName(UINT32 profile) {
  switch (profile) {
    case eAVEncH264VProfile_Base:
      return "baseline";
    case eAVEncH264VProfile_Main:
      return "main";
    default:
      return "high";
  }
}

// Takes over both the context and the options, whatever the result. Once the wrapper exists its
// destructor frees the context, so only the first failure frees it by hand.
HRESULT Open(AVCodecContext* context, AVDictionary** options, std::unique_ptr<MediaEncoder>* encoder) {
  std::unique_ptr<MediaEncoder> made(new (std::nothrow) MediaEncoder(context));
  if (!made) {
    avcodec_free_context(&context);
    av_dict_free(options);
    return E_OUTOFMEMORY;
  }
  const int opened = avcodec_open2(context, nullptr, options);
  // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed after
  // success too.
  av_dict_free(options);
  if (opened < 0) return opened == AVERROR(ENOMEM) ? E_OUTOFMEMORY : MF_E_INVALIDMEDIATYPE;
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
  if (avcodec_send_frame(context_, frame) < 0) return E_FAIL;
  // One frame may yield no packet or several, so the loop runs until the encoder wants more input
  // (EAGAIN) or, after a null frame, has nothing left (EOF).
  for (;;) {
    const int received = avcodec_receive_packet(context_, packet_);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return S_OK;
    if (received < 0) return E_FAIL;
    const HRESULT delivered = deliver(packet_);
    // The one packet is reused in the next round, so its data is lent to deliver only for the
    // call.
    av_packet_unref(packet_);
    if (FAILED(delivered)) return delivered;
  }
}

HRESULT OpenH264Encoder(const VideoStreamFormat& format, std::unique_ptr<MediaEncoder>* encoder) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (context == nullptr) return codec ? E_OUTOFMEMORY : MF_E_INVALIDMEDIATYPE;
  context->width = format.width;
  context->height = format.height;
  context->pix_fmt = AV_PIX_FMT_YUV420P;
  context->time_base = {1, kVideoTicksPerSecond};
  context->framerate = {format.rateNumerator, format.rateDenominator};
  context->bit_rate = format.bitrate;
  // Constant bitrate, as the platform's H.264 encoder runs by default: a file then reaches
  // the size its bitrate asks for, also when the picture is simple (an average bitrate
  // alone left such files 40% short). The one-second buffer is the platform's default.
  if (format.bitrate > 0) {
    context->rc_max_rate = format.bitrate;
    // The field is an int: 3,000,000,000 would not fit and becomes 2,147,483,647.
    context->rc_buffer_size = static_cast<int>(std::min<UINT32>(format.bitrate, INT32_MAX));
  }
  // Multiplied before dividing, so that 30000/1001 is not first cut to 29; a result of 0 becomes
  // 1. The denominator must not be zero.
  const int64_t keyint = int64_t{kMaxKeyframeSeconds} * format.rateNumerator / format.rateDenominator;
  context->gop_size = static_cast<int>(keyint < 1 ? 1 : keyint > 100'000 ? 100'000 : keyint);
  // The converter picks its matrix with the same height test; tags that disagreed with it would
  // make players show wrong colours.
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
  if (format.bitrate > 0) av_dict_set(&options, "nal-hrd", "cbr", 0);  // filler where the picture needs fewer bits
  return Open(context, &options, encoder);
}

HRESULT OpenAacEncoder(const AudioStreamFormat& format, std::unique_ptr<MediaEncoder>* encoder) {
  const AVCodec* codec = avcodec_find_encoder_by_name("aac");
  AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (context == nullptr) return codec ? E_OUTOFMEMORY : MF_E_INVALIDMEDIATYPE;
  context->sample_fmt = AV_SAMPLE_FMT_FLTP;
  context->sample_rate = format.sampleRate;
  av_channel_layout_default(&context->ch_layout, format.channels);
  // Bytes to bits: 24,000 bytes a second gives 192,000.
  context->bit_rate = int64_t{format.bytesPerSecond} * 8;
  context->profile = FF_PROFILE_AAC_LOW;
  context->time_base = {1, format.sampleRate};
  context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  return Open(context, &options, encoder);
}

}  // namespace standin
