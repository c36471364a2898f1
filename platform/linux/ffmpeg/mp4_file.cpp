#include "platform/linux/ffmpeg/mp4_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "platform/linux/ffmpeg/file_errors.h"

namespace standin {
namespace {

// A fragment at least this often (microseconds of media), and at each keyframe. A
// quarter second: with the encoder's look-ahead and the writer's queues (about 27
// frames at 30 fps) a killed export loses at most about 1.3 s (the kill sweep measures it).
constexpr int64_t kFragmentMicroseconds = 250'000;
// A track whose packets are due but lag this long (microseconds) no longer holds the
// others back: memory stays bounded whatever an encoder does.
constexpr int64_t kMaxInterleaveMicroseconds = 10'000'000;
// A track whose input ends this long (microseconds) before the latest packet queued gets
// no samples (sound that ended early, or none): the others go on without waiting for it,
// so the picture reaches the disk as it does with sound.
constexpr int64_t kStarvedMicroseconds = 500'000;
constexpr AVRational kMicroseconds{1, 1'000'000};
// frag_custom: the writer cuts the fragments itself, where the picture is whole (see
// WritePacket); empty_moov and default_base_moof: each fragment stands alone, as players
// of partial files expect; delay_moov: the header waits for the first fragment, so its
// edit lists know where picture and sound start (without them the sound lags the
// priming of AAC and the picture the delay of the B-frames).
constexpr const char* kFragmentFlags = "frag_custom+empty_moov+default_base_moof+delay_moov";

struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

}  // namespace

HRESULT Mp4File::Create(int fd, Mp4Layout layout, std::unique_ptr<Mp4File>* file) {
  std::unique_ptr<Mp4File> made(new (std::nothrow) Mp4File);
  if (!made) return E_OUTOFMEMORY;
  made->fd_ = fd;
  made->layout_ = layout;
  if (avformat_alloc_output_context2(&made->format_, av_guess_format("mp4", nullptr, nullptr), nullptr, nullptr) < 0)
    return E_OUTOFMEMORY;
  if (const HRESULT created = FileOutput::Create(fd, &made->output_); FAILED(created)) return created;
  made->format_->pb = made->output_->Context();
  made->format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  *file = std::move(made);
  return S_OK;
}

Mp4File::~Mp4File() {
  for (auto& queue : queued_)
    for (AVPacket* packet : queue) av_packet_free(&packet);
  if (format_) avformat_free_context(format_);
}

namespace {

// The frame of a time on a track timed in frames: a time that is a whole number of its
// one-frame sample duration (as a writer that adds up its samples' durations gives it)
// counts those frames, so the 100 ns rounding of the duration never adds up to a frame
// that falls on its neighbour; any other time is rounded to the nearest frame.
int64_t FrameOf(int64_t time, int64_t duration, AVRational from, AVRational frame) {
  if (time == AV_NOPTS_VALUE) return time;
  if (duration > 0 && time % duration == 0 && av_rescale_q(duration, from, frame) == 1) return time / duration;
  return av_rescale_q(time, from, frame);
}

}  // namespace

void Mp4File::ToTrackTime(AVPacket* packet, AVRational from, AVRational frame, AVRational track) {
  if (frame.num == 0) {
    av_packet_rescale_ts(packet, from, track);
    return;
  }
  const int64_t duration = packet->duration;
  packet->pts = FrameOf(packet->pts, duration, from, frame);
  packet->dts = FrameOf(packet->dts, duration, from, frame);
  packet->duration = duration > 0 ? std::max<int64_t>(1, av_rescale_q(duration, from, frame)) : 0;
  av_packet_rescale_ts(packet, frame, track);
}

HRESULT Mp4File::Fail(HRESULT result) {
  if (SUCCEEDED(failure_)) failure_ = FAILED(output_->Failure()) ? output_->Failure() : result;
  return failure_;
}

HRESULT Mp4File::SettleFragments() {
  if (avio_tell(format_->pb) == wholeBytes_) return S_OK;
  if (const HRESULT synced = output_->Sync(); FAILED(synced)) return Fail(synced);
  // Writing into a file that is gone (its folder removed) would only fill the disk.
  struct stat status {};
  if (::fstat(fd_, &status) == 0 && status.st_nlink == 0) return Fail(kPathNotFound);
  wholeBytes_ = avio_tell(format_->pb);
  return S_OK;
}

HRESULT Mp4File::AddStream(const AVCodecContext* encoder, int* index) {
  AVStream* stream = avformat_new_stream(format_, nullptr);
  if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, encoder) < 0) return E_OUTOFMEMORY;
  stream->time_base = encoder->time_base;
  // A picture track at the constant rate of its media type is timed in frames of that
  // rate, so that a reader finds the rate itself (30/1, 30000/1001) rather than the
  // 100 ns ticks' approximation of it.
  const bool constantRate =
      encoder->codec_type == AVMEDIA_TYPE_VIDEO && encoder->framerate.num > 0 && encoder->framerate.den > 0;
  if (constantRate) stream->time_base = av_inv_q(encoder->framerate);
  if (encoder->codec_type == AVMEDIA_TYPE_VIDEO) stream->avg_frame_rate = encoder->framerate;
  // The picture leads the cuts; without one, the first track.
  if (encoder->codec_type == AVMEDIA_TYPE_VIDEO &&
      format_->streams[cutTrack_]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
    cutTrack_ = stream->index;
  try {
    trackEnds_.emplace_back();
    queued_.emplace_back();
    inputUntil_.push_back(0);
    startShift_.emplace_back();
    frameGrid_.push_back(constantRate ? stream->time_base : AVRational{0, 1});
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  *index = stream->index;
  return S_OK;
}

HRESULT Mp4File::WriteHeader() {
  std::lock_guard lock(mutex_);
  AVDictionary* options = nullptr;
  if (layout_.fragmented) av_dict_set(&options, "movflags", kFragmentFlags, 0);
  if (!layout_.editLists) av_dict_set(&options, "use_editlist", "0", 0);
  const int written = avformat_write_header(format_, &options);
  av_dict_free(&options);
  if (written < 0) return Fail(kWriteFault);
  if (const HRESULT settled = SettleFragments(); FAILED(settled)) return settled;
  headerBytes_ = wholeBytes_;
  return failure_;
}

HRESULT Mp4File::Write(int index, AVPacket* packet, AVRational encoderTimeBase) {
  std::lock_guard lock(mutex_);
  if (FAILED(failure_)) return failure_;
  std::unique_ptr<AVPacket, PacketFree> held(av_packet_clone(packet));
  if (!held) return Fail(E_OUTOFMEMORY);
  held->stream_index = index;
  ToTrackTime(held.get(), encoderTimeBase, frameGrid_[size_t(index)], format_->streams[index]->time_base);
  // Without edit lists nothing in the file can say that a track starts before 0 (the AAC
  // encoder's priming does): the track starts at 0 with it, its priming heard as sound,
  // and the other tracks keep their own times.
  if (!layout_.editLists) {
    if (!startShift_[size_t(index)]) startShift_[size_t(index)] = std::max<int64_t>(0, -held->dts);
    held->pts += *startShift_[size_t(index)];
    held->dts += *startShift_[size_t(index)];
  }
  TrackEnd& end = trackEnds_[size_t(index)];
  if (held->pts + held->duration > end.end) end = {held->pts, held->pts + held->duration};
  try {
    queued_[size_t(index)].push_back(held.get());
  } catch (const std::bad_alloc&) {
    return Fail(E_OUTOFMEMORY);
  }
  held.release();
  return Release(false);
}

HRESULT Mp4File::Release(bool everything) {
  for (;;) {
    // The queued packet that comes first by time; it may go once every track has one
    // queued behind which it stands, or once its own track has waited too long.
    int first = -1;
    for (size_t k = 0; k < queued_.size(); ++k) {
      if (queued_[k].empty()) continue;
      const AVPacket* head = queued_[k].front();
      if (first < 0 || av_compare_ts(head->dts, format_->streams[k]->time_base, queued_[size_t(first)].front()->dts,
                                     format_->streams[first]->time_base) < 0)
        first = int(k);
    }
    if (first < 0) return failure_;
    auto& queue = queued_[size_t(first)];
    const AVRational base = format_->streams[first]->time_base;
    int64_t latestMicroseconds = 0;
    for (size_t k = 0; k < queued_.size(); ++k)
      if (!queued_[k].empty())
        latestMicroseconds = std::max(
            latestMicroseconds, av_rescale_q(queued_[k].back()->dts, format_->streams[k]->time_base, kMicroseconds));
    bool allQueued = true;
    for (size_t k = 0; k < queued_.size(); ++k)
      if (queued_[k].empty() && inputUntil_[k] + kStarvedMicroseconds >= latestMicroseconds) allQueued = false;
    const bool waitedTooLong =
        av_rescale_q(queue.back()->dts - queue.front()->dts, base, kMicroseconds) > kMaxInterleaveMicroseconds;
    if (!everything && !allQueued && !waitedTooLong) return failure_;
    std::unique_ptr<AVPacket, PacketFree> packet(queue.front());
    queue.pop_front();
    if (const HRESULT written = WritePacket(packet.get()); FAILED(written)) return written;
  }
}

HRESULT Mp4File::WritePacket(AVPacket* packet) {
  // A fragment ends only where the picture is whole: before a packet that comes later
  // than every picture so far (an I or P frame that starts the next group). Cut between
  // a P frame and the B frames shown before it, the file would show the P frame and lack
  // the Bs until the next fragment arrived, or for good after a crash.
  if (layout_.fragmented && packet->stream_index == cutTrack_) {
    const AVRational base = format_->streams[cutTrack_]->time_base;
    const bool startsGroup = !anyCut_ || packet->pts > latestCutTrackPts_;
    const bool due = (packet->flags & AV_PKT_FLAG_KEY) ||
                     av_rescale_q(packet->dts - fragmentStart_, base, kMicroseconds) >= kFragmentMicroseconds;
    if (anyCut_ && startsGroup && due) {
      // The first flush writes only the delayed header; the second the fragment itself.
      if (av_write_frame(format_, nullptr) < 0) return Fail(kWriteFault);
      if (!firstFragmentCut_ && av_write_frame(format_, nullptr) < 0) return Fail(kWriteFault);
      firstFragmentCut_ = true;
      if (const HRESULT settled = SettleFragments(); FAILED(settled)) return settled;
      fragmentStart_ = packet->dts;
    }
    if (!anyCut_) fragmentStart_ = packet->dts;
    anyCut_ = true;
    latestCutTrackPts_ = std::max(latestCutTrackPts_, packet->pts);
  }
  if (av_write_frame(format_, packet) < 0) return Fail(kWriteFault);
  return failure_;
}

HRESULT Mp4File::Finish() {
  std::lock_guard lock(mutex_);
  if (FAILED(failure_)) return failure_;
  if (const HRESULT released = Release(true); FAILED(released)) return released;
  if (av_write_trailer(format_) < 0) return Fail(kWriteFault);
  return SettleFragments();
}

void Mp4File::NoteInput(int index, int64_t untilMicroseconds) {
  std::lock_guard lock(mutex_);
  if (index >= 0 && size_t(index) < inputUntil_.size())
    inputUntil_[size_t(index)] = std::max(inputUntil_[size_t(index)], untilMicroseconds);
}

std::vector<TrackEnd> Mp4File::TrackEnds() {
  std::lock_guard lock(mutex_);
  return trackEnds_;
}

int64_t Mp4File::WholeBytes() {
  std::lock_guard lock(mutex_);
  return wholeBytes_ > headerBytes_ ? wholeBytes_ : 0;
}

HRESULT Mp4File::Failure() {
  std::lock_guard lock(mutex_);
  return failure_;
}

}  // namespace standin
