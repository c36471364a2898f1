#pragma once
// What ffmpeg's own tools find in a clip made of the marked pictures, for judging an
// export of it: its packets where the file stores them, and the pictures its decoder
// gives, each read by the number burnt into it.
#include <cstdint>
#include <string>
#include <vector>

struct StoredPacket {
  long long pos;   // bytes from the file's start
  long long size;  // bytes of payload
  double seconds;  // presentation time; NaN when the packet carries none
  bool key;
};

// The packets of one kind of stream ("v" or "a", ffprobe's stream specifier) in the
// order the file stores them, which is their decoding order; empty when ffprobe fails.
std::vector<StoredPacket> StoredPackets(const std::string& path, const std::string& streams);

struct DecodedPicture {
  int32_t slot;    // frames of the clip's rate after the first picture
  int32_t number;  // -1: does not read
};

// The pictures ffmpeg's own tools decode from path (made of frameCount marked pictures
// at width x height and rate), each as it comes, none added or dropped to fit a rate; a
// picture that comes without a time takes the slot after the one before, as ffmpeg
// places it. raw is a scratch file. Empty, with ffmpeg's words in log, when it fails.
std::vector<DecodedPicture> PicturesFfmpegDecodes(const std::string& path, const std::string& raw, int32_t width,
                                                  int32_t height, int32_t rate, int32_t frameCount, std::string* log);

// Half-open, in slots: frames of the clip's rate after its first picture.
struct Stretch {
  int32_t from;
  int32_t to;
  bool Holds(int32_t slot) const { return slot >= from && slot < to; }
};

// Frames of the export minus slots of the clip, from the first exported frame that
// reads (the timeline may begin before the first picture); INT32_MIN when none does or
// its picture is not among ffmpeg's. exported: the number each exported frame shows.
int32_t Placement(const std::vector<int32_t>& exported, const std::vector<DecodedPicture>& decodes);

// Empty when each exported frame shows the picture ffmpeg has on screen at its time,
// and the last picture ffmpeg gives is exported; else the first that does not. Pictures
// in unjudged (made up where the file lacks them, differently by each decoder and
// thread count) are judged by neither: not the frames of their slots, nor the frames
// that hold them.
std::string FirstWrongFrame(const std::vector<int32_t>& exported, const std::vector<DecodedPicture>& decodes,
                            int32_t offset, const Stretch& unjudged);
