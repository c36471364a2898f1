#include "host/input/file_video_reader.h"

#include <algorithm>
#include <cstring>

namespace {

// Decoding forward past this many frames costs more than a seek to a key frame.
constexpr int32_t kForwardReach = 90;

int64_t PacketTime(const AVPacket& packet) { return packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts; }

}  // namespace

bool FileVideoReader::IndexFrames(const std::string& path, std::string* error) {
  PacketHandle packet(av_packet_alloc());
  bool timed = true;
  int64_t packets = 0;
  while (av_read_frame(format_.get(), packet.get()) >= 0) {
    if (packet->stream_index == stream_) {
      ++packets;
      segments_.Note(*packet);
      segments_.Apply(packet.get());
      const int64_t time = PacketTime(*packet);
      // Packets an edit list cuts away are decoded but never shown; their key frames
      // are still where decoding starts.
      if (packet->flags & AV_PKT_FLAG_DISCARD) {
        ++discarded_;
      } else {
        timed = timed && time != AV_NOPTS_VALUE;
        framePts_.push_back(time);
      }
      if ((packet->flags & AV_PKT_FLAG_KEY) && time != AV_NOPTS_VALUE)
        keys_.push_back({time, packet->dts != AV_NOPTS_VALUE ? std::min(time, packet->dts) : time, packet->pos});
    }
    av_packet_unref(packet.get());
  }
  if (framePts_.empty()) {
    *error = path + ": the video stream holds no frames";
    return false;
  }
  wholeInFile_ = IndexListsWholePackets(packets);
  if (!timed) {
    *error = path + ": the video frames carry no timestamps, so they cannot be placed in time";
    return false;
  }
  std::sort(framePts_.begin(), framePts_.end());
  framePts_.erase(std::unique(framePts_.begin(), framePts_.end()), framePts_.end());
  std::sort(keys_.begin(), keys_.end(), [](const KeyPicture& a, const KeyPicture& b) { return a.pts < b.pts; });
  // A stream recorded from the middle of a group of pictures (a transport stream cut
  // or joined) begins with pictures that refer to ones it does not hold.
  if (!keys_.empty())
    framePts_.erase(framePts_.begin(), std::lower_bound(framePts_.begin(), framePts_.end(), keys_.front().pts));
  if (framePts_.empty()) {
    *error = path + ": the video stream holds no frame that can be decoded";
    return false;
  }
  return true;
}

bool FileVideoReader::IndexListsWholePackets(int64_t packets) const {
  AVStream* stream = format_->streams[stream_];
  const int entries = avformat_index_get_entries_count(stream);
  const int64_t fileBytes = avio_size(format_->pb);
  // Demuxers that index only their key frames, or only what they have read, list fewer.
  if (entries < packets || fileBytes <= 0) return false;
  for (int i = 0; i < entries; ++i) {
    const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
    if (entry == nullptr || entry->pos < 0 || entry->size <= 0 || entry->pos + entry->size > fileBytes) return false;
  }
  return true;
}

PictureFacts FileVideoReader::Facts(bool interlaced) const {
  const AVStream* stream = format_->streams[stream_];
  const AVCodecParameters& p = *stream->codecpar;
  PictureFacts facts;
  facts.width = p.width;
  facts.height = p.height;
  AVRational aspect = av_guess_sample_aspect_ratio(format_.get(), const_cast<AVStream*>(stream), nullptr);
  facts.aspectNum = aspect.num;
  facts.aspectDen = aspect.den;
  size_t size = 0;
  const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (matrix != nullptr && size >= 9 * sizeof(int32_t)) facts.displayMatrix = reinterpret_cast<const int32_t*>(matrix);
  facts.format = static_cast<AVPixelFormat>(p.format);
  facts.matrix = p.color_space;
  facts.range = p.color_range;
  facts.transfer = p.color_trc;
  facts.interlaced = interlaced || (p.field_order != AV_FIELD_UNKNOWN && p.field_order != AV_FIELD_PROGRESSIVE);
  return facts;
}

bool FileVideoReader::Open(const std::string& path, std::string* error, FitBox fit) {
  fit_ = fit;
  if (!OpenDecoder(path, AVMEDIA_TYPE_VIDEO, &format_, &codec_, &stream_, error)) return false;
  if (stream_ < 0) {
    *error = path + ": no video stream";
    return false;
  }
  if (codec_->width <= 0 || codec_->height <= 0) {
    *error = path + ": the video stream has no picture size";
    return false;
  }
  // MPEG program streams leave the presentation time out of the packets that share a
  // PES packet with another; the demuxer works it out from the decoding times after.
  format_->flags |= AVFMT_FLAG_GENPTS;
  segments_ = TimestampSegments(format_->streams[stream_]->time_base);
  plan_ = MakePicturePlan(Facts(false), fit_);
  if (!IndexFrames(path, error)) return false;
  packet_.reset(av_packet_alloc());
  frame_.reset(av_frame_alloc());
  picture_.reset(av_frame_alloc());
  // Before the first picture, so that the export's first pictures decode on from it.
  TrimUnreadableEnd();
  // The export's decoding meets them again.
  decodeErrors_ = 0;
  damaged_.clear();
  if (frameCount() > 0 && !SeekBefore(0)) {
    *error = path + ": cannot go back to the first frame";
    return false;
  }
  // The first picture settles the plan: a stream may say nothing of interlacing that
  // its pictures then show.
  if (Frame(0) == nullptr) {
    *error = path + ": cannot decode its first video frame";
    return false;
  }
  for (int64_t pts : framePts_) frameTimesUs_.push_back(TimeUs(pts));
  return true;
}

void FileVideoReader::TrimUnreadableEnd() {
  // A file whose index places every packet whole within it was not cut, and is not
  // decoded here.
  if (wholeInFile_) return;
  // Which of the last pictures come is the decoder's word alone: the packets' times do
  // not tell a slower last stretch from a cut one. The decode starts a group of pictures
  // before the last key frame: just after a seek, the MPEG demuxers' parsers stamp the
  // first packets with their neighbours' times. Decoded only, not filtered.
  const int32_t count = frameCount();
  const int32_t from = KeyIndexBefore(count - 1);
  if (!SeekBefore(from > 0 ? from - 1 : 0)) return;
  std::vector<bool> given(static_cast<size_t>(count - from), false);
  while (ReceiveDecoded()) {
    const auto at = std::lower_bound(framePts_.begin() + from, framePts_.end(), frame_->best_effort_timestamp);
    if (at != framePts_.end() && *at == frame_->best_effort_timestamp)
      given[static_cast<size_t>(at - framePts_.begin() - from)] = true;
    av_frame_unref(frame_.get());
  }
  // Only pictures that do not decode go: the ones after them that do stay.
  size_t kept = static_cast<size_t>(from);
  for (size_t i = static_cast<size_t>(from); i < framePts_.size(); ++i)
    if (given[i - static_cast<size_t>(from)]) framePts_[kept++] = framePts_[i];
  unreadableAtEnd_ = count - static_cast<int32_t>(kept);
  framePts_.resize(kept);
}

int64_t FileVideoReader::TimeUs(int64_t pts) const {
  return av_rescale_q(pts, format_->streams[stream_]->time_base, AVRational{1, 1000000});
}

std::vector<FrameRate> FileVideoReader::claimedRates() const {
  const AVStream* stream = format_->streams[stream_];
  return {{stream->r_frame_rate.num, stream->r_frame_rate.den},
          {stream->avg_frame_rate.num, stream->avg_frame_rate.den}};
}

int64_t FileVideoReader::statedEndUs() const {
  const AVFormatContext& f = *format_;
  // A length worked out from the timestamps the file holds says nothing of what it lacks.
  if (f.duration_estimation_method != AVFMT_DURATION_FROM_STREAM || f.duration <= 0) return 0;
  return (f.start_time != AV_NOPTS_VALUE ? f.start_time : 0) + f.duration;
}

int64_t FileVideoReader::promisedFrames() const {
  const int64_t stated = format_->streams[stream_]->nb_frames;
  return stated > 0 ? stated - discarded_ : 0;
}

const FileVideoReader::KeyPicture* FileVideoReader::KeyBefore(int32_t index) const {
  if (keys_.empty()) return nullptr;
  auto after = std::upper_bound(keys_.begin(), keys_.end(), framePts_[static_cast<size_t>(index)],
                                [](int64_t time, const KeyPicture& key) { return time < key.pts; });
  return after == keys_.begin() ? &keys_.front() : &*std::prev(after);
}

int32_t FileVideoReader::KeyIndexBefore(int32_t index) const {
  const KeyPicture* key = KeyBefore(index);
  if (key == nullptr) return 0;
  return static_cast<int32_t>(std::lower_bound(framePts_.begin(), framePts_.end(), key->pts) - framePts_.begin());
}

int64_t FileVideoReader::SeekTime(int32_t index) const {
  const KeyPicture* key = KeyBefore(index);
  return key == nullptr ? framePts_[static_cast<size_t>(index)] : key->seekTime;
}

int32_t FileVideoReader::IndexAt(int64_t pts) const {
  return static_cast<int32_t>(std::upper_bound(framePts_.begin(), framePts_.end(), pts) - framePts_.begin()) - 1;
}

bool FileVideoReader::SeekBefore(int32_t index) {
  // The times of a joined recording's later parts are moved, and a demuxer knows only
  // the file's own: it goes to the key frame's place in the file instead.
  const KeyPicture* key = KeyBefore(index);
  const bool byPlace = segments_.recordings() > 1 && key != nullptr && key->pos >= 0;
  if (byPlace ? av_seek_frame(format_.get(), stream_, key->pos, AVSEEK_FLAG_BYTE) < 0
              : av_seek_frame(format_.get(), stream_, SeekTime(index), AVSEEK_FLAG_BACKWARD) < 0)
    return false;
  avcodec_flush_buffers(codec_.get());
  filter_.Reset();
  position_ = -1;
  flushing_ = false;
  filterEnded_ = false;
  return true;
}

bool FileVideoReader::Filter(AVFrame* decoded) {
  decoded->pts = decoded->best_effort_timestamp;
  if (!filter_.started()) {
    if (!planned_) {
      planned_ = true;
      if (decoded->interlaced_frame && plan_.filters.find("bwdif") == std::string::npos)
        plan_ = MakePicturePlan(Facts(true), fit_);
      for (CachedFrame& cached : cache_)
        cached.pixels.resize(static_cast<size_t>(plan_.width) * 3 * static_cast<size_t>(plan_.height));
    }
    if (!filter_.Start(*decoded, format_->streams[stream_]->time_base, plan_.filters)) return false;
  }
  return filter_.Push(decoded);
}

int32_t FileVideoReader::DecodeNext() {
  for (;;) {
    if (filter_.started()) {
      int pulled = filter_.Pull(picture_.get());
      if (pulled == 0) {
        const int32_t index =
            IndexAt(av_rescale_q(picture_->pts, filter_.outputTimeBase(), format_->streams[stream_]->time_base));
        // A picture from before the first one shown is not part of the timeline.
        if (index < 0) {
          av_frame_unref(picture_.get());
          continue;
        }
        position_ = index;
        return position_;
      }
      if (pulled != AVERROR(EAGAIN)) return -1;
    }
    if (filterEnded_) return -1;
    if (ReceiveDecoded()) {
      bool pushed = Filter(frame_.get());
      av_frame_unref(frame_.get());
      if (!pushed) return -1;
      continue;
    }
    // Drained (or broken): the pictures still inside the filter come out now.
    filterEnded_ = true;
    if (!filter_.started() || !filter_.Push(nullptr)) return -1;
  }
}

bool FileVideoReader::ReceiveDecoded() {
  for (int errorsInARow = 0;;) {
    const int result = avcodec_receive_frame(codec_.get(), frame_.get());
    if (result == 0) {
      // Given, but made up in part where the file lacks what it needs, as ffmpeg warns
      // of a "corrupt decoded frame".
      if ((frame_->decode_error_flags != 0 || (frame_->flags & AV_FRAME_FLAG_CORRUPT)) &&
          frame_->best_effort_timestamp != AV_NOPTS_VALUE)
        damaged_.insert(frame_->best_effort_timestamp);
      return true;
    }
    if (result == AVERROR_EOF) return false;
    // A packet that does not decode is reported by a later call, while the pictures
    // decoded beside it on the decoder's other threads are still to come.
    if (result != AVERROR(EAGAIN)) {
      if (++errorsInARow > kMostDecodeErrorsInARow) return false;
      ++decodeErrors_;
      continue;
    }
    errorsInARow = 0;
    if (flushing_) return false;
    if (!FeedDecoder(format_.get(), codec_.get(), packet_.get(), stream_, &flushing_, &segments_, &damaged_))
      ++decodeErrors_;
  }
}

const uint8_t* FileVideoReader::Keep(int32_t index) {
  CachedFrame* slot =
      std::min_element(std::begin(cache_), std::end(cache_),
                       [](const CachedFrame& a, const CachedFrame& b) { return a.lastUse < b.lastUse; });
  const AVFrame& p = *picture_;
  if (p.width != plan_.width || p.height != plan_.height || p.format != AV_PIX_FMT_BGR24) {
    av_frame_unref(picture_.get());
    return nullptr;
  }
  const size_t rowBytes = static_cast<size_t>(plan_.width) * 3;
  // The editor's rows run from the bottom of the picture up.
  for (int32_t y = 0; y < plan_.height; ++y)
    std::memcpy(slot->pixels.data() + rowBytes * static_cast<size_t>(plan_.height - 1 - y),
                p.data[0] + static_cast<ptrdiff_t>(y) * p.linesize[0], rowBytes);
  av_frame_unref(picture_.get());
  slot->index = index;
  slot->lastUse = ++uses_;
  return slot->pixels.data();
}

const uint8_t* FileVideoReader::LastFrame() const {
  const CachedFrame& last =
      *std::max_element(std::begin(cache_), std::end(cache_),
                        [](const CachedFrame& a, const CachedFrame& b) { return a.lastUse < b.lastUse; });
  return last.index < 0 ? nullptr : last.pixels.data();
}

const uint8_t* FileVideoReader::Frame(int32_t index) {
  if (index < 0 || index >= frameCount()) return nullptr;
  for (CachedFrame& cached : cache_) {
    if (cached.index == index) {
      cached.lastUse = ++uses_;
      return cached.pixels.data();
    }
  }
  // Decoding from before the picture, as after a seek that did not land past it.
  bool before = index > position_;
  bool restarted = false;
  if (index <= position_ || index > position_ + kForwardReach) {
    if (!SeekBefore(index)) return nullptr;
    before = false;
  }
  for (;;) {
    int32_t decoded = DecodeNext();
    if (decoded < 0) return nullptr;
    if (decoded == index) return Keep(index);
    if (decoded > index) {
      // Decoded from before it, the picture does not decode (a damaged packet): the
      // next one stands in, so the pictures after keep their times.
      if (before) {
        undecodable_.insert(index);
        return Keep(decoded);
      }
      // A seek that landed past the picture: start over from the first key frame.
      av_frame_unref(picture_.get());
      if (restarted || !SeekBefore(0)) return nullptr;
      restarted = true;
      continue;
    }
    before = true;
    av_frame_unref(picture_.get());
  }
}
