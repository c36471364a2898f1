/*
 * Turns a media file into plain numbers that a check can compare. DecodeMedia opens the file once
 * for pictures and once for sound, decodes the pictures first, and hands each frame to TakeVideo
 * or TakeAudio, which append to the same DecodedMedia. FlashStarts and BeepStarts then search that
 * result for onsets. Look at ok before using the rest: a decode that fails midway returns with the
 * frames it had already stored.
 */
#include "tests/host/media_probe.h"

#include <cmath>

#include "host/input/ffmpeg_handles.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace {

void TakeVideo(const AVFrame& f, double seconds, bool keep, ScalerHandle* scaler, DecodedMedia* media) {
  // sws_getCachedContext hands back the old context or frees it and makes another, so the handle
  // has to let go of it first; otherwise reset would free it a second time.
  scaler->reset(sws_getCachedContext(scaler->release(), f.width, f.height, static_cast<AVPixelFormat>(f.format),
                                     f.width, f.height, AV_PIX_FMT_RGB24,
                                     SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
  // libswscale writes a few bytes past the last pixel: convert with slack, then trim.
  const size_t rgbBytes = static_cast<size_t>(f.width) * 3 * static_cast<size_t>(f.height);
  std::vector<uint8_t> rgb(rgbBytes + AV_INPUT_BUFFER_PADDING_SIZE);
  uint8_t* planes[4] = {rgb.data()};
  int strides[4] = {f.width * 3};
  sws_scale(scaler->get(), f.data, f.linesize, 0, f.height, planes, strides);
  rgb.resize(rgbBytes);
  double sum = 0.0;
  for (uint8_t b : rgb) sum += b;
  media->frameTimes.push_back(seconds);
  media->frameLuma.push_back(sum / static_cast<double>(rgb.size()));
  if (keep) media->frames.push_back(std::move(rgb));
}

void TakeAudio(const AVFrame& f, double seconds, ResamplerHandle* resampler, DecodedMedia* media) {
  // Set up once, from the first frame, whose time becomes audioStart. Input and output rates are
  // equal and later frames are simply appended, so sample n is taken to lie n / audioRate seconds
  // after audioStart.
  if (!*resampler) {
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* raw = nullptr;
    // Keeps the first channel only: every channel carries the same signal here.
    AVChannelLayout in;
    av_channel_layout_default(&in, f.ch_layout.nb_channels);
    swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, f.sample_rate, &in, static_cast<AVSampleFormat>(f.format),
                        f.sample_rate, 0, nullptr);
    resampler->reset(raw);
    swr_init(raw);
    media->audioStart = seconds;
  }
  std::vector<float> out(static_cast<size_t>(f.nb_samples) + 64);
  uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.data())};
  int got = swr_convert(resampler->get(), planes, static_cast<int>(out.size()),
                        const_cast<const uint8_t**>(f.extended_data), f.nb_samples);
  if (got > 0) media->audio.insert(media->audio.end(), out.begin(), out.begin() + got);
}

}  // namespace

DecodedMedia DecodeMedia(const std::string& path, bool keepFrames) {
  DecodedMedia media;
  FormatHandle format;
  CodecHandle video;
  int videoStream = -1;
  if (!OpenDecoder(path, AVMEDIA_TYPE_VIDEO, &format, &video, &videoStream, &media.error)) return media;
  FormatHandle audioFormat;
  CodecHandle audio;
  int audioStream = -1;
  if (!OpenDecoder(path, AVMEDIA_TYPE_AUDIO, &audioFormat, &audio, &audioStream, &media.error)) return media;
  PacketHandle packet(av_packet_alloc());
  FrameHandle frame(av_frame_alloc());
  ScalerHandle scaler;
  ResamplerHandle resampler;
  // Each stream through the demuxer its decoder was opened with, which reads no other.
  auto decodeAll = [&](AVFormatContext* demuxer, AVCodecContext* codec, int stream) {
    // A null codec counts as success. This comes before streams[stream] is read, since stream may
    // still be -1.
    if (codec == nullptr) return true;
    const double timeBase = av_q2d(demuxer->streams[stream]->time_base);
    auto drain = [&] {
      while (avcodec_receive_frame(codec, frame.get()) == 0) {
        const double seconds = static_cast<double>(frame->best_effort_timestamp) * timeBase;
        if (codec->codec_type == AVMEDIA_TYPE_VIDEO)
          TakeVideo(*frame, seconds, keepFrames, &scaler, &media);
        else
          TakeAudio(*frame, seconds, &resampler, &media);
      }
    };
    while (av_read_frame(demuxer, packet.get()) >= 0) {
      if (packet->stream_index == stream) {
        if (avcodec_send_packet(codec, packet.get()) < 0) {
          media.error = "a packet does not decode";
          return false;
        }
        // Every ready frame is taken out now, because a decoder with unread output may refuse the
        // next packet, which would be reported as a decoding error.
        drain();
      }
      av_packet_unref(packet.get());
    }
    // A null packet marks the end of the stream and releases the frames the decoder still holds
    // back, for instance for reordering.
    avcodec_send_packet(codec, nullptr);
    drain();
    return true;
  };
  if (!decodeAll(format.get(), video.get(), videoStream) || !decodeAll(audioFormat.get(), audio.get(), audioStream))
    return media;
  if (video) {
    media.width = video->width;
    media.height = video->height;
  }
  if (audio) {
    media.audioRate = audio->sample_rate;
    media.audioChannels = audio->ch_layout.nb_channels;
  }
  media.ok = true;
  return media;
}

std::vector<double> FlashStarts(const DecodedMedia& media, double threshold) {
  std::vector<double> starts;
  // Starts dark, so a bright first frame counts. With threshold 128, brightness 10, 200, 210, 10,
  // 220 gives the times of frames 1 and 4.
  bool lit = false;
  for (size_t i = 0; i < media.frameLuma.size(); ++i) {
    bool now = media.frameLuma[i] > threshold;
    if (now && !lit) starts.push_back(media.frameTimes[i]);
    lit = now;
  }
  return starts;
}

std::vector<double> BeepStarts(const DecodedMedia& media, double threshold) {
  std::vector<double> starts;
  // 9600 samples at 48000 Hz. A tone falls below the threshold for a few samples around each zero
  // crossing, far too few to count as a new beep. The count starts full, so a beep at the very
  // first sample is found too.
  const size_t quietNeeded = static_cast<size_t>(media.audioRate / 5);
  size_t quiet = quietNeeded;
  for (size_t at = 0; at < media.audio.size(); ++at) {
    if (std::abs(media.audio[at]) > threshold) {
      if (quiet >= quietNeeded) starts.push_back(media.audioStart + static_cast<double>(at) / media.audioRate);
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return starts;
}
