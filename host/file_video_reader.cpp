/*
 * Lists a video's shown frames by timestamp, then decodes any of them on request. Open reads
 * through the packets to build framePts_, rewinds, and fetches frame 0, so an undecodable file
 * fails there. Frame answers from the cache or steps DecodeNext up to the wanted index, seeking
 * first if needed, and Keep converts the picture into a cache slot. position_ records where the
 * decoder stands, so whatever moves the demuxer must reset it along with the decoder.
 */
#include "host/file_video_reader.h"

#include <algorithm>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace {

// Decoding forward past this many frames costs more than a seek to a key frame.
constexpr int32_t kForwardReach = 90;

// Decode time stands in for a missing presentation time. If both are missing the result is
// AV_NOPTS_VALUE, which makes IndexFrames refuse the file.
int64_t PacketTime(const AVPacket& packet) {
  return packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
}

}  // namespace

bool FileVideoReader::IndexFrames(const std::string& path, std::string* error) {
  PacketHandle packet(av_packet_alloc());
  bool timed = true;
  while (av_read_frame(format_.get(), packet.get()) >= 0) {
    // Packets an edit list cuts away are decoded but never shown.
    if (packet->stream_index == stream_ && !(packet->flags & AV_PKT_FLAG_DISCARD)) {
      int64_t time = PacketTime(*packet);
      timed = timed && time != AV_NOPTS_VALUE;
      framePts_.push_back(time);
    }
    av_packet_unref(packet.get());
  }
  if (framePts_.empty()) {
    *error = path + ": the video stream holds no frames";
    return false;
  }
  if (!timed) {
    *error = path + ": the video frames carry no timestamps, so they cannot be placed in time";
    return false;
  }
  // Packets arrive in decoding order, so times such as 0, 3, 1, 2 must be sorted before an index
  // means a place in the presentation. Equal times are merged, since a decoded time has to lead to
  // one index.
  std::sort(framePts_.begin(), framePts_.end());
  framePts_.erase(std::unique(framePts_.begin(), framePts_.end()), framePts_.end());
  return true;
}

bool FileVideoReader::Open(const std::string& path, std::string* error) {
  if (!OpenDecoder(path, AVMEDIA_TYPE_VIDEO, &format_, &codec_, &stream_, error)) return false;
  if (stream_ < 0) {
    *error = path + ": no video stream";
    return false;
  }
  const AVStream* stream = format_->streams[stream_];
  width_ = codec_->width;
  height_ = codec_->height;
  if (width_ <= 0 || height_ <= 0) {
    *error = path + ": the video stream has no picture size";
    return false;
  }
  if (!IndexFrames(path, error)) return false;
  for (int64_t pts : framePts_) frameTimesUs_.push_back(av_rescale_q(pts, stream->time_base, AVRational{1, 1000000}));
  // Indexing has left the demuxer at the end of the file.
  if (av_seek_frame(format_.get(), stream_, framePts_.front(), AVSEEK_FLAG_BACKWARD) < 0) {
    *error = path + ": cannot go back to the first frame";
    return false;
  }
  avcodec_flush_buffers(codec_.get());
  packet_.reset(av_packet_alloc());
  frame_.reset(av_frame_alloc());
  for (CachedFrame& cached : cache_)
    // libswscale's vector loops write a few bytes past a row's last pixel; the slack
    // keeps the last row's spill inside the buffer.
    cached.pixels.resize(static_cast<size_t>(width_) * 3 * static_cast<size_t>(height_) + AV_INPUT_BUFFER_PADDING_SIZE);
  if (Frame(0) == nullptr) {
    *error = path + ": cannot decode its first video frame";
    return false;
  }
  return true;
}

std::vector<FrameRate> FileVideoReader::claimedRates() const {
  const AVStream* stream = format_->streams[stream_];
  return {{stream->r_frame_rate.num, stream->r_frame_rate.den}, {stream->avg_frame_rate.num, stream->avg_frame_rate.den}};
}

int64_t FileVideoReader::promisedFrames() const { return format_->streams[stream_]->nb_frames; }

bool FileVideoReader::SeekBefore(int32_t index) {
  // The backward flag lands on a key frame at or before the wanted time, from which decoding
  // forward can reach it.
  if (av_seek_frame(format_.get(), stream_, framePts_[static_cast<size_t>(index)], AVSEEK_FLAG_BACKWARD) < 0)
    return false;
  // The decoder still holds frames from the old place and, once drained, takes no packets until
  // flushed. position_ becomes -1 because the landing place is unknown until a frame comes out.
  avcodec_flush_buffers(codec_.get());
  position_ = -1;
  drained_ = false;
  flushing_ = false;
  return true;
}

int32_t FileVideoReader::DecodeNext() {
  while (!drained_) {
    int result = avcodec_receive_frame(codec_.get(), frame_.get());
    if (result == 0) {
      int64_t time = frame_->best_effort_timestamp;
      // Picks the last listed time not after the frame's own. With times 0, 40, 80, a frame at 40
      // or 55 gives index 1, and one at -10 is skipped.
      auto at = std::upper_bound(framePts_.begin(), framePts_.end(), time);
      // A frame from before the first one shown is not part of the timeline.
      if (at == framePts_.begin()) continue;
      position_ = static_cast<int32_t>(at - framePts_.begin() - 1);
      return position_;
    }
    if (result == AVERROR_EOF) {
      drained_ = true;
      break;
    }
    if (result != AVERROR(EAGAIN)) {
      drained_ = true;
      break;
    }
    // After the null packet no more input can follow, so a decoder still asking for some is
    // treated as finished; otherwise the loop would not end.
    if (flushing_) {
      drained_ = true;
      break;
    }
    int read = av_read_frame(format_.get(), packet_.get());
    if (read < 0) {
      flushing_ = true;
      avcodec_send_packet(codec_.get(), nullptr);
      continue;
    }
    if (packet_->stream_index == stream_) avcodec_send_packet(codec_.get(), packet_.get());
    av_packet_unref(packet_.get());
  }
  return -1;
}

const uint8_t* FileVideoReader::Keep(int32_t index) {
  // Slots never used have lastUse 0 and are taken first; after that the least recently used
  // picture is overwritten.
  CachedFrame* slot = std::min_element(std::begin(cache_), std::end(cache_),
                                       [](const CachedFrame& a, const CachedFrame& b) { return a.lastUse < b.lastUse; });
  const AVFrame& f = *frame_;
  // sws_getCachedContext either reuses the old context or frees it, so the handle must give it up
  // before the call and own whatever comes back.
  scaler_.reset(sws_getCachedContext(scaler_.release(), f.width, f.height, static_cast<AVPixelFormat>(f.format),
                                     width_, height_, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!scaler_) return nullptr;
  const int rowBytes = width_ * 3;
  // Writing upwards from the last row turns the picture bottom row first.
  uint8_t* planes[4] = {slot->pixels.data() + static_cast<size_t>(rowBytes) * static_cast<size_t>(height_ - 1)};
  int strides[4] = {-rowBytes};
  sws_scale(scaler_.get(), f.data, f.linesize, 0, f.height, planes, strides);
  slot->index = index;
  slot->lastUse = ++uses_;
  return slot->pixels.data();
}

const uint8_t* FileVideoReader::Frame(int32_t index) {
  if (index < 0 || index >= frameCount()) return nullptr;
  for (CachedFrame& cached : cache_) {
    if (cached.index == index) {
      cached.lastUse = ++uses_;
      return cached.pixels.data();
    }
  }
  bool sought = false;
  // The decoder cannot step backwards. Standing at 10, it decodes on to reach 11 to 100, but seeks
  // for 10 or 101.
  if (index <= position_ || index > position_ + kForwardReach) {
    if (!SeekBefore(index)) return nullptr;
    sought = true;
  }
  for (;;) {
    int32_t decoded = DecodeNext();
    if (decoded < 0) return nullptr;
    if (decoded == index) return Keep(index);
    if (decoded > index) {
      // A seek that landed past the frame: start over from the first key frame.
      if (!sought || !SeekBefore(0)) return nullptr;
      // Clearing this allows the restart from frame 0 just once; overshooting again returns null
      // instead of looping.
      sought = false;
    }
  }
}
