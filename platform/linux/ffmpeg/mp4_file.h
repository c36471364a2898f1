#pragma once
// The MP4 file a sink writer fills while it writes, through FFmpeg's mp4 muxer. Either
// fragmented, a fragment every quarter second of media and at each keyframe, cut where
// the picture is whole, each one on the disk once it is complete: whatever happens to
// the process, the file then plays up to its last whole fragment, picture and sound
// together. Or written in place, the index ('moov') after the media data at the end, so
// the file plays only once it is finished.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/linux/ffmpeg/fast_start_copy.h"
#include "platform/linux/ffmpeg/file_output.h"
#include "standin/win32_types.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVPacket;
struct AVRational;

namespace standin {

struct Mp4Layout {
  bool fragmented;
  bool editLists;  // where picture and sound start, as edit lists ('edts'), or none
};

class Mp4File {
 public:
  // Writes from the start of `fd`, which stays the caller's.
  static HRESULT Create(int fd, Mp4Layout layout, std::unique_ptr<Mp4File>* file);
  ~Mp4File();

  // Before WriteHeader: one track in the encoder's format and time base.
  HRESULT AddStream(const AVCodecContext* encoder, int* index);
  HRESULT WriteHeader();
  // Any thread; packets of all tracks are interleaved by time. Once a write has failed,
  // every later call fails with the same result.
  HRESULT Write(int index, AVPacket* packet, AVRational encoderTimeBase);
  // Any thread: the caller has handed track `index` samples up to this media time. A
  // track whose input ends well before the others' packets does not hold them back.
  void NoteInput(int index, int64_t untilMicroseconds);
  // The last fragment and the end of the file, on the disk. The first failure of the
  // file is the result.
  HRESULT Finish();

  // The bytes at the file's start that are whole fragments on the disk; 0 while not one
  // fragment is. After a failure the file is cut back to these.
  int64_t WholeBytes();
  HRESULT Failure();
  // The tracks as the muxer set them up (parameters, time bases): a copy keeps them.
  const AVFormatContext* Format() const { return format_; }
  // Where each track's presentation ends: the fragments do not tell a reader the last
  // duration, a copy needs it.
  std::vector<TrackEnd> TrackEnds();

 private:
  Mp4File() = default;
  HRESULT Fail(HRESULT result);
  // After each call into the muxer: whatever it handed to the file is whole fragments.
  HRESULT SettleFragments();
  // Hands the queued packets to the muxer in time order, as far as every track has
  // delivered (all of them when `everything`).
  HRESULT Release(bool everything);
  HRESULT WritePacket(AVPacket* packet);
  // A packet's times and duration from the encoder's time base into the track's, through
  // its frames when the track has a frame grid (frame.num != 0).
  static void ToTrackTime(AVPacket* packet, AVRational from, AVRational frame, AVRational track);

  int fd_ = -1;
  Mp4Layout layout_{};
  AVFormatContext* format_ = nullptr;
  std::unique_ptr<FileOutput> output_;
  std::mutex mutex_;
  HRESULT failure_ = S_OK;
  int64_t headerBytes_ = 0;  // what WriteHeader left: no fragment yet
  int64_t wholeBytes_ = 0;
  std::vector<TrackEnd> trackEnds_;
  std::vector<std::deque<AVPacket*>> queued_;  // per track, in its time base, owned
  std::vector<int64_t> inputUntil_;            // per track, microseconds
  // Per track: the time base of one frame for a picture track at a constant rate, whose
  // times are whole frames; {0, 1} for a track timed as its encoder times it.
  std::vector<AVRational> frameGrid_;
  std::vector<std::optional<int64_t>> startShift_;  // per track, without edit lists: added to its times
  int cutTrack_ = 0;                                // the track whose packets decide the cuts
  bool anyCut_ = false;                             // a packet of cutTrack_ has been written
  bool firstFragmentCut_ = false;
  int64_t fragmentStart_ = 0;  // dts of the current fragment's first cutTrack_ packet
  int64_t latestCutTrackPts_ = 0;
};

}  // namespace standin
