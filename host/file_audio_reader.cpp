/*
 * Decodes a file's sound into a sliding window of 16-bit samples and hands out pointers into it.
 * Open reads through the packets to measure the span, then reopens the file. Read pulls blocks
 * through DecodeMore, which resamples them and passes them to Append, and drops what lies before
 * the requested start. Only the first block that reaches the timeline's start is placed by its
 * timestamp; later ones are joined end to end. StartTimelineAt therefore has to come before the
 * first Read, as placed samples are not moved afterwards.
 */
#include "host/file_audio_reader.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/intreadwrite.h>
}

bool FileAudioReader::Open(const std::string& path, int32_t rate, int32_t channels, std::string* error) {
  path_ = path;
  if (!OpenDecoder(path, AVMEDIA_TYPE_AUDIO, &format_, &codec_, &stream_, error)) return false;
  if (stream_ < 0) {
    // With no stream to take a format from, 0 falls back to 48000 Hz and two channels.
    rate_ = rate > 0 ? rate : 48000;
    channels_ = channels > 0 ? channels : 2;
    return true;
  }
  rate_ = rate > 0 ? rate : codec_->sample_rate;
  channels_ = channels > 0 ? channels : codec_->ch_layout.nb_channels;
  if (rate_ <= 0 || channels_ <= 0) {
    *error = path + ": the sound has no sample rate or no channels";
    return false;
  }
  packet_.reset(av_packet_alloc());
  frame_.reset(av_frame_alloc());
  return MeasureSpan(error);
}

bool FileAudioReader::MeasureSpan(std::string* error) {
  const AVStream* stream = format_->streams[stream_];
  const AVRational sampleTime{1, stream->codecpar->sample_rate > 0 ? stream->codecpar->sample_rate : 1};
  int64_t first = AV_NOPTS_VALUE;
  int64_t end = AV_NOPTS_VALUE;
  while (av_read_frame(format_.get(), packet_.get()) >= 0) {
    const AVPacket& p = *packet_;
    if (p.stream_index == stream_ && !(p.flags & AV_PKT_FLAG_DISCARD) && p.pts != AV_NOPTS_VALUE) {
      int64_t from = p.pts;
      int64_t to = p.pts + p.duration;
      // The decoder drops these samples (an encoder's delay, the last frame's padding).
      size_t size = 0;
      const uint8_t* skip = av_packet_get_side_data(&p, AV_PKT_DATA_SKIP_SAMPLES, &size);
      if (skip != nullptr && size >= 8) {
        // The two counts are in samples, the packet times in stream units. With 48000 Hz sound and
        // a 1/1000 time base, 960 skipped samples move from by 20.
        from += av_rescale_q(AV_RL32(skip), sampleTime, stream->time_base);
        to -= av_rescale_q(AV_RL32(skip + 4), sampleTime, stream->time_base);
      }
      if (first == AV_NOPTS_VALUE || from < first) first = from;
      if (end == AV_NOPTS_VALUE || to > end) end = to;
    }
    av_packet_unref(packet_.get());
  }
  if (end == AV_NOPTS_VALUE) {
    *error = path_ + ": the sound stream holds no packets";
    return false;
  }
  // An edit list that ends the sound short of the last packet's padding shows only in
  // the stated length; a cut-off file holds less than it states.
  if (stream->start_time != AV_NOPTS_VALUE && stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
    end = std::min(end, stream->start_time + stream->duration);
  const AVRational micros{1, 1000000};
  span_ = {true, av_rescale_q(first, stream->time_base, micros), av_rescale_q(end, stream->time_base, micros)};
  // The measuring pass has read the demuxer to its end, so decoding needs a freshly opened file.
  if (!Restart()) {
    *error = path_ + ": cannot go back to the start of its sound";
    return false;
  }
  return true;
}

// Goes back by reopening the file instead of seeking, so decoding repeats exactly as from the
// first packet. The span, rate, channels and timeline start are kept; the stream index must come
// out the same, because the span was measured on that stream. On failure ended_ is set, which
// makes DecodeMore return false at once.
bool FileAudioReader::Restart() {
  std::string error;
  resampler_.reset();
  codec_.reset();
  format_.reset();
  held_.clear();
  heldStart_ = 0;
  placed_ = false;
  flushing_ = false;
  ended_ = false;
  int stream = -1;
  if (!OpenDecoder(path_, AVMEDIA_TYPE_AUDIO, &format_, &codec_, &stream, &error) || stream != stream_) {
    ended_ = true;
    return false;
  }
  return true;
}

void FileAudioReader::Append(const uint8_t* const* data, int frames, int64_t firstPosition) {
  const auto* samples = reinterpret_cast<const int16_t*>(data[0]);
  int64_t end = heldStart_ + static_cast<int64_t>(held_.size()) / channels_;
  if (!placed_) {
    // Blocks wholly before the timeline's start (a part cut from later on) are left out.
    if (firstPosition + frames <= end) return;
    placed_ = true;
    // Until a block is placed, held_ is empty and heldStart_ is 0, so this size is exactly the
    // silent gap: a first block at position 480 gets 480 silent sample frames before it.
    if (firstPosition > end) held_.resize(static_cast<size_t>(firstPosition) * static_cast<size_t>(channels_), 0);
    if (firstPosition < end) {
      // A block of 1024 at position -480 loses its first 480 sample frames and keeps 544.
      int64_t skip = std::min<int64_t>(end - firstPosition, frames);
      samples += skip * channels_;
      frames -= static_cast<int>(skip);
    }
  }
  held_.insert(held_.end(), samples, samples + static_cast<ptrdiff_t>(frames) * channels_);
}

// Feeds packets until the decoder gives one frame, then converts and appends it. True means only
// that a block was handled: Append may have dropped it, so Read checks the held end again before
// going on.
bool FileAudioReader::DecodeMore() {
  while (!ended_) {
    int result = avcodec_receive_frame(codec_.get(), frame_.get());
    if (result == 0) {
      const AVFrame& f = *frame_;
      // Built from the first decoded frame, whose sample format, rate and layout are then known. A
      // layout that gives only a channel count is replaced by the default one for that count.
      if (!resampler_) {
        AVChannelLayout in;
        if (f.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
          av_channel_layout_default(&in, f.ch_layout.nb_channels);
        else
          av_channel_layout_copy(&in, &f.ch_layout);
        AVChannelLayout out;
        av_channel_layout_default(&out, channels_);
        SwrContext* raw = nullptr;
        int made = swr_alloc_set_opts2(&raw, &out, AV_SAMPLE_FMT_S16, rate_, &in,
                                       static_cast<AVSampleFormat>(f.format), f.sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        resampler_.reset(raw);
        if (made < 0 || swr_init(raw) < 0) {
          ended_ = true;
          return false;
        }
      }
      int64_t time = f.pts != AV_NOPTS_VALUE ? f.pts : f.best_effort_timestamp;
      // A frame without any timestamp is taken to lie at the timeline's start, position 0.
      double seconds = time == AV_NOPTS_VALUE ? startSeconds_ : static_cast<double>(time) * av_q2d(format_->streams[stream_]->time_base);
      int64_t position = std::llround((seconds - startSeconds_) * rate_);
      int capacity = swr_get_out_samples(resampler_.get(), f.nb_samples);
      converted_.resize(static_cast<size_t>(std::max(capacity, 0)) * static_cast<size_t>(channels_) * 2);
      uint8_t* out[1] = {converted_.data()};
      int frames = swr_convert(resampler_.get(), out, capacity, const_cast<const uint8_t**>(f.extended_data),
                               f.nb_samples);
      if (frames > 0) Append(out, frames, position);
      return true;
    }
    if (result == AVERROR(EAGAIN) && !flushing_) {
      if (av_read_frame(format_.get(), packet_.get()) < 0) {
        // The null packet makes the decoder release the frames it still holds; flushing_ keeps it
        // from being sent twice.
        flushing_ = true;
        avcodec_send_packet(codec_.get(), nullptr);
        continue;
      }
      if (packet_->stream_index == stream_) avcodec_send_packet(codec_.get(), packet_.get());
      av_packet_unref(packet_.get());
      continue;
    }
    ended_ = true;
    if (!resampler_) return false;
    int capacity = swr_get_out_samples(resampler_.get(), 0);
    if (capacity <= 0) return false;
    converted_.resize(static_cast<size_t>(capacity) * static_cast<size_t>(channels_) * 2);
    uint8_t* out[1] = {converted_.data()};
    // Null input draws out the samples the resampler held back. Position 0 matters only if no
    // block has been placed yet; otherwise the tail simply follows the held samples.
    int frames = swr_convert(resampler_.get(), out, capacity, nullptr, 0);
    if (frames > 0) Append(out, frames, 0);
    return frames > 0;
  }
  return false;
}

// The returned pointer leads into held_, so it is good only until the next Read. With sound ending
// at 1300, a request for 500 from 1000 returns 300 sample frames.
const int16_t* FileAudioReader::Read(int32_t start, int32_t length, int32_t* read) {
  *read = 0;
  if (!present() || start < 0 || length <= 0) return nullptr;
  if (start < heldStart_ && !Restart()) return nullptr;
  auto heldEnd = [&] { return heldStart_ + static_cast<int64_t>(held_.size()) / channels_; };
  // Run after each decoded block, this keeps a long skip forward from piling up samples nobody
  // asked for.
  auto dropBeforeStart = [&] {
    int64_t drop = std::min<int64_t>(start - heldStart_, heldEnd() - heldStart_);
    if (drop <= 0) return;
    held_.erase(held_.begin(), held_.begin() + static_cast<ptrdiff_t>(drop) * channels_);
    heldStart_ += drop;
  };
  while (heldEnd() < int64_t{start} + length && DecodeMore()) dropBeforeStart();
  dropBeforeStart();
  // When the sound ends before start, everything held has been dropped and heldStart_ stops short
  // of start.
  if (heldStart_ != start || heldEnd() <= start) return nullptr;
  *read = static_cast<int32_t>(std::min<int64_t>(length, heldEnd() - start));
  return held_.data();
}
