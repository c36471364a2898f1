#pragma once
// The pictures of a media file by index, in the editor's form (blue, green, red; bottom
// row first; upright, square pixels, as a player shows them), and when each is shown.
// Decodes forward from where it stands; an earlier or far later picture makes it seek to
// the key frame before it. The last few pictures handed out stay cached.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "host/input/ffmpeg_handles.h"
#include "host/input/picture_filter.h"
#include "host/input/picture_plan.h"
#include "host/input/timeline_clock.h"

class FileVideoReader {
 public:
  // The pictures scaled into fit, aspect kept, when it is not 0 by 0.
  bool Open(const std::string& path, std::string* error, FitBox fit = {});

  int32_t width() const { return plan_.width; }
  int32_t height() const { return plan_.height; }
  // What was done to the pictures, and what the user should know about them.
  const PicturePlan& plan() const { return plan_; }
  int32_t frameCount() const { return static_cast<int32_t>(framePts_.size()); }
  // Presentation times in microseconds, ascending: when each picture comes on screen.
  const std::vector<int64_t>& frameTimesUs() const { return frameTimesUs_; }
  // Microseconds on the file's clock of a time in the stream's time base.
  int64_t TimeUs(int64_t pts) const;
  // The rates the stream states, most trusted first (none may be true of a variable one).
  std::vector<FrameRate> claimedRates() const;
  // The pictures at the end that a cut or damaged file holds only in part and that do
  // not decode, left out; the ones the decoder makes up in part are kept.
  int32_t unreadableAtEnd() const { return unreadableAtEnd_; }
  // Presentation times (stream time base) of the pictures decoded so far that the decoder
  // made up in part.
  const std::set<int64_t>& damaged() const { return damaged_; }
  // Pictures asked for that did not decode (the next one stood in), in presentation
  // order; and how many packets the decoder refused, as ffmpeg counts its decoding errors.
  const std::set<int32_t>& undecodable() const { return undecodable_; }
  int64_t decodeErrors() const { return decodeErrors_; }
  // The recordings the stream joins end to end, each moved on to where the one before ends.
  const TimestampSegments& segments() const { return segments_; }
  // How many pictures the file's header promises to show (less those its edit list
  // cuts away); 0 when it does not say.
  int64_t promisedFrames() const;
  // Where the file's header says it ends, in microseconds on its clock; 0 when it says
  // nothing (a stream whose length is worked out from its timestamps).
  int64_t statedEndUs() const;

  // Null when the frame does not exist or cannot be decoded. A block stays valid
  // while fewer than kCacheSize other frames have been fetched.
  const uint8_t* Frame(int32_t index);
  // The picture handed out last, still valid; null before the first.
  const uint8_t* LastFrame() const;

  // The export holds two at once, a blend's neighbours; each is a whole picture (24 MB
  // at 2160p), so no more are kept than one to spare.
  static constexpr int kCacheSize = 3;

 private:
  bool IndexFrames(const std::string& path, std::string* error);
  // Whether the container's index lists every one of the stream's packets read, each
  // lying whole within the file.
  bool IndexListsWholePackets(int64_t packets) const;
  PictureFacts Facts(bool interlaced) const;
  // Leaves out the last pictures that do not decode.
  void TrimUnreadableEnd();
  struct KeyPicture;
  // The key frame picture index decodes from; null when the stream marks none.
  const KeyPicture* KeyBefore(int32_t index) const;
  int32_t KeyIndexBefore(int32_t index) const;
  // Where a seek lands at or before the key frame that picture index decodes from:
  // demuxers of MPEG streams seek by decoding time, the others by presentation time,
  // and the earlier of the two suits both.
  int64_t SeekTime(int32_t index) const;
  bool SeekBefore(int32_t index);
  // The picture on screen at that time (stream time base); -1 before the first.
  int32_t IndexAt(int64_t pts) const;
  // Index of the next picture out of the filter, now in picture_; -1 at the end.
  int32_t DecodeNext();
  // The decoder's next picture, now in frame_, fed from the demuxer as it asks; false
  // once it is drained (or broken).
  bool ReceiveDecoded();
  // Into the filter; builds it for the first picture after a start or a seek.
  bool Filter(AVFrame* decoded);
  const uint8_t* Keep(int32_t index);

  struct CachedFrame {
    int32_t index = -1;
    uint64_t lastUse = 0;
    std::vector<uint8_t> pixels;
  };

  FormatHandle format_;
  CodecHandle codec_;
  PictureFilter filter_;
  PicturePlan plan_;
  FitBox fit_;
  PacketHandle packet_;
  FrameHandle frame_;    // decoded
  FrameHandle picture_;  // filtered
  int stream_ = -1;
  bool planned_ = false;  // the plan knows whether the pictures are interlaced
  struct KeyPicture {
    int64_t pts;       // stream time base
    int64_t seekTime;  // the earlier of its presentation and decoding times
    int64_t pos;       // its packet's place in the file, bytes; -1: not known
  };
  std::vector<int64_t> framePts_;  // presentation order, stream time base
  std::vector<KeyPicture> keys_;   // presentation order
  int64_t discarded_ = 0;          // packets an edit list cuts away
  TimestampSegments segments_{{1, 1}};
  int32_t unreadableAtEnd_ = 0;
  std::set<int32_t> undecodable_;
  std::set<int64_t> damaged_;
  int64_t decodeErrors_ = 0;
  bool wholeInFile_ = false;  // no packet of the stream is cut off by the file's end
  std::vector<int64_t> frameTimesUs_;
  int32_t position_ = -1;     // index of the picture last filtered
  bool flushing_ = false;     // the demuxer is at its end, the decoder is being drained
  bool filterEnded_ = false;  // the decoder is drained and the filter told so
  uint64_t uses_ = 0;
  CachedFrame cache_[kCacheSize];
};
