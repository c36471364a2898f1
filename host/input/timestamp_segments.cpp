#include "host/input/timestamp_segments.h"

#include <algorithm>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace {

// Further back than a decoder reorders or a muxer's rounding moves a time.
constexpr AVRational kJumpBack{1, 2};

}  // namespace

void TimestampSegments::Note(const AVPacket& packet) {
  const int64_t time = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
  if (time == AV_NOPTS_VALUE) return;
  const int64_t pos = std::max(packet.pos, notedPos_ + 1);
  notedPos_ = pos;
  int64_t moved = time + (parts_.empty() ? 0 : parts_.back().move);
  const int64_t jump = av_rescale_q(1, kJumpBack, timeBase_);
  if (lastTime_ != AV_NOPTS_VALUE && moved < lastTime_ - jump) {
    // Moved as the other stream moves that part, or on to one step after the last
    // packet of the part before.
    const size_t part = parts_.size();
    const int64_t move = followed_ != nullptr && part < followed_->parts_.size()
                             ? av_rescale_q(followed_->parts_[part].move, followed_->timeBase_, timeBase_)
                             : lastTime_ + std::max<int64_t>(lastStep_, 1) - time;
    parts_.push_back({pos, move});
    moved = time + move;
  } else if (lastTime_ != AV_NOPTS_VALUE && moved > lastTime_ && moved - lastTime_ < jump) {
    lastStep_ = moved - lastTime_;
  }
  if (packet.duration > 0) lastStep_ = packet.duration;
  lastTime_ = moved;
}

int64_t TimestampSegments::MoveAt(int64_t pos) const {
  const auto after =
      std::upper_bound(parts_.begin(), parts_.end(), pos, [](int64_t at, const Part& part) { return at < part.pos; });
  return after == parts_.begin() ? 0 : std::prev(after)->move;
}

void TimestampSegments::Apply(AVPacket* packet) {
  if (parts_.empty()) return;
  if (packet->pos >= 0) lastPos_ = packet->pos;
  const int64_t move = MoveAt(lastPos_);
  if (packet->pts != AV_NOPTS_VALUE) packet->pts += move;
  if (packet->dts != AV_NOPTS_VALUE) packet->dts += move;
}
