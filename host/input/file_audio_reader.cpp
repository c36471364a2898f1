/*
 * Decodes a file's sound into 16-bit blocks placed on the timeline's clock and copies the
 * stretches asked for out of them. Open settles the output format and has MeasureSpan walk the
 * packets once, after which Restart puts the demuxer and decoder back at the beginning. Read calls
 * DecodeMore until the held blocks reach the end of its stretch; DecodeMore resamples each decoded
 * frame and Append places it, cutting overlaps. StartTimelineAt belongs before the first Read,
 * since a block's position is fixed when it is decoded.
 */
#include "host/input/file_audio_reader.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/intreadwrite.h>
}

bool FileAudioReader::Open(const std::string& path, int32_t rate, int32_t channels, std::string* error,
                           const TimestampSegments* pictureParts) {
  path_ = path;
  if (!OpenDecoder(path, AVMEDIA_TYPE_AUDIO, &format_, &codec_, &stream_, error)) return false;
  if (stream_ >= 0) {
    // Restart leaves segments_ alone, so what MeasureSpan notes in it still serves when
    // FeedDecoder applies it during decoding.
    segments_ = TimestampSegments(format_->streams[stream_]->time_base);
    if (pictureParts != nullptr) segments_.Follow(*pictureParts);
  }
  if (stream_ < 0) {
    // Without a sound stream the format still gets usable values, while Read answers null because
    // present() is false.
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

// Demuxes without decoding and keeps the earliest start and latest end of the packets that count.
// This leaves the demuxer at its end, so Restart has to follow before anything can be decoded.
bool FileAudioReader::MeasureSpan(std::string* error) {
  const AVStream* stream = format_->streams[stream_];
  const AVRational sampleTime{1, stream->codecpar->sample_rate > 0 ? stream->codecpar->sample_rate : 1};
  int64_t first = AV_NOPTS_VALUE;
  int64_t end = AV_NOPTS_VALUE;
  while (av_read_frame(format_.get(), packet_.get()) >= 0) {
    if (packet_->stream_index == stream_) {
      // Note comes before Apply, which moves the packet's times.
      segments_.Note(*packet_);
      segments_.Apply(packet_.get());
    }
    const AVPacket& p = *packet_;
    if (p.stream_index == stream_ && !(p.flags & AV_PKT_FLAG_DISCARD) && p.pts != AV_NOPTS_VALUE) {
      int64_t from = p.pts;
      int64_t to = p.pts + p.duration;
      // The decoder drops these samples (an encoder's delay, the last frame's padding).
      size_t size = 0;
      const uint8_t* skip = av_packet_get_side_data(&p, AV_PKT_DATA_SKIP_SAMPLES, &size);
      if (skip != nullptr && size >= 8) {
        // The counts are in samples, the packet's times in the stream's time base: 1024 samples at
        // 48000 Hz are 21 units of a millisecond.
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
  if (!Restart()) {
    *error = path_ + ": cannot go back to the start of its sound";
    return false;
  }
  return true;
}

// Goes back by opening the path anew, not by seeking. The stream must have the same index as
// before, since span_ and segments_ were made for it. On failure ended_ stays true with soundEnd_
// at -1, so later Reads find nothing available and return null.
bool FileAudioReader::Restart() {
  std::string error;
  resampler_.reset();
  codec_.reset();
  format_.reset();
  held_.clear();
  floor_ = 0;
  soundEnd_ = -1;
  // Left true, this would make the new decoder's first request for input look like the end of the
  // sound.
  flushing_ = false;
  ended_ = false;
  decodeErrors_ = 0;  // decoded again from the start, each is met again
  errorsInARow_ = 0;
  int stream = -1;
  if (!OpenDecoder(path_, AVMEDIA_TYPE_AUDIO, &format_, &codec_, &stream, &error) || stream != stream_) {
    ended_ = true;
    return false;
  }
  return true;
}

void FileAudioReader::Append(const uint8_t* const* data, int frames, int64_t firstPosition) {
  const auto* samples = reinterpret_cast<const int16_t*>(data[0]);
  // Times rounded to a millisecond (Matroska) or a resampler's rounding move a block a
  // little; a block this close to the end of the one before follows it without a seam.
  const int64_t seamless = rate_ / 100;
  int64_t at = firstPosition;
  // kRightAfter is tested first because subtracting from INT64_MIN could overflow. At 48000 Hz
  // seamless is 480: after an end at 10000, a block at 10300 moves to 10000, while one at 10600
  // stays and leaves a gap of 600.
  if (soundEnd_ >= 0 && (at == kRightAfter || std::abs(at - soundEnd_) <= seamless)) at = soundEnd_;
  if (at == kRightAfter) at = 0;
  // Sound that overlaps what came before, or lies before the timeline or the last
  // stretch read, is left out.
  const int64_t from = std::max({at, soundEnd_, int64_t{0}, floor_});
  // A first block of 1024 frames at -100 gives from 0 and skip 100, so 924 frames are held from
  // position 0.
  const int64_t skip = std::min<int64_t>(from - at, frames);
  // Moved on before the early return, so that sound dropped for lying before floor_ still counts
  // when the next block is placed.
  if (at + frames > soundEnd_) soundEnd_ = at + frames;
  if (skip >= frames) return;
  samples += skip * channels_;
  held_.push_back({at + skip, std::vector<int16_t>(samples, samples + (frames - skip) * channels_)});
}

// Handles one decoded frame per call. True does not promise a new held block, as Append may drop
// it; Read simply checks again.
bool FileAudioReader::DecodeMore() {
  while (!ended_) {
    int result = avcodec_receive_frame(codec_.get(), frame_.get());
    // Errors up to the limit are counted and the decoder is asked again; the next one falls
    // through to the ending below.
    if (result != 0 && result != AVERROR(EAGAIN) && result != AVERROR_EOF &&
        ++errorsInARow_ <= kMostDecodeErrorsInARow) {
      ++decodeErrors_;
      continue;
    }
    if (result == 0) {
      errorsInARow_ = 0;
      const AVFrame& f = *frame_;
      // Built from the first decoded frame's own format and kept until Restart.
      if (!resampler_) {
        AVChannelLayout in;
        if (f.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
          av_channel_layout_default(&in, f.ch_layout.nb_channels);
        else
          av_channel_layout_copy(&in, &f.ch_layout);
        AVChannelLayout out;
        av_channel_layout_default(&out, channels_);
        SwrContext* raw = nullptr;
        int made = swr_alloc_set_opts2(&raw, &out, AV_SAMPLE_FMT_S16, rate_, &in, static_cast<AVSampleFormat>(f.format),
                                       f.sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        resampler_.reset(raw);
        if (made < 0 || swr_init(raw) < 0) {
          ended_ = true;
          return false;
        }
      }
      // With a start at 0.5 s and a rate of 48000, a block timed 1.5 s lands at 48000, or at 47984
      // if the resampler still holds 16 frames.
      int64_t time = f.pts != AV_NOPTS_VALUE ? f.pts : f.best_effort_timestamp;
      // The resampler still holds the end of the block before, which comes out first.
      const int64_t position =
          time == AV_NOPTS_VALUE
              ? kRightAfter
              : std::llround(
                    (static_cast<double>(time) * av_q2d(format_->streams[stream_]->time_base) - startSeconds_) *
                    rate_) -
                    swr_get_delay(resampler_.get(), rate_);
      int capacity = swr_get_out_samples(resampler_.get(), f.nb_samples);
      converted_.resize(static_cast<size_t>(std::max(capacity, 0)) * static_cast<size_t>(channels_) * 2);
      uint8_t* out[1] = {converted_.data()};
      int frames =
          swr_convert(resampler_.get(), out, capacity, const_cast<const uint8_t**>(f.extended_data), f.nb_samples);
      if (frames > 0) Append(out, frames, position);
      return true;
    }
    if (result == AVERROR(EAGAIN) && !flushing_) {
      errorsInARow_ = 0;
      if (!FeedDecoder(format_.get(), codec_.get(), packet_.get(), stream_, &flushing_, &segments_)) ++decodeErrors_;
      continue;
    }
    // Set before the resampler is emptied, so its tail is fetched once and the next call returns
    // false.
    ended_ = true;
    if (!resampler_) return false;
    int capacity = swr_get_out_samples(resampler_.get(), 0);
    if (capacity <= 0) return false;
    converted_.resize(static_cast<size_t>(capacity) * static_cast<size_t>(channels_) * 2);
    uint8_t* out[1] = {converted_.data()};
    int frames = swr_convert(resampler_.get(), out, capacity, nullptr, 0);
    if (frames > 0) Append(out, frames, kRightAfter);
    return frames > 0;
  }
  return false;
}

const int16_t* FileAudioReader::Read(int32_t start, int32_t length, int32_t* read) {
  *read = 0;
  if (!present() || start < 0 || length <= 0) return nullptr;
  if (start < floor_ && !Restart()) return nullptr;
  // Set after Restart, which clears it, and before decoding, where Append uses it to drop earlier
  // sound.
  floor_ = start;
  const int64_t end = int64_t{start} + length;
  while (!held_.empty() && End(held_.front()) <= start) held_.pop_front();
  while ((held_.empty() || End(held_.back()) < end) && DecodeMore()) {
  }
  // Once the file is decoded to its end, the sound ends where its last sample does.
  const int64_t available = (ended_ ? soundEnd_ : end) - start;
  // If the sound ends at 100500, a Read of 1024 from 100000 gets 500. With nothing decoded
  // soundEnd_ is -1, which also ends here.
  if (available <= 0) return nullptr;
  *read = static_cast<int32_t>(std::min<int64_t>(length, available));
  // Zeros first: the stretches no block covers stay silent.
  out_.assign(static_cast<size_t>(*read) * static_cast<size_t>(channels_), 0);
  for (const Block& block : held_) {
    const int64_t from = std::max<int64_t>(block.start, start);
    const int64_t to = std::min<int64_t>(End(block), start + *read);
    if (from >= to) continue;
    std::copy(block.samples.begin() + (from - block.start) * channels_,
              block.samples.begin() + (to - block.start) * channels_, out_.begin() + (from - start) * channels_);
  }
  return out_.data();
}
