#pragma once
// Reads an MP4 file back with libavformat and libavcodec, for end-to-end checks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mp4_probe {

struct Stream {
  bool present = false;
  std::string codec;  // libavcodec's name: "h264", "aac"
  int profile = -1;   // libavcodec's profile number (100: H.264 High, 1: AAC-LC)
  int width = 0, height = 0;
  double frameRate = 0;  // the stream's average frame rate, frames per second
  int sampleRate = 0, channels = 0;
  std::vector<int64_t> times;  // presentation times of the packets in 100-ns units, sorted
  int64_t end = 0;             // end of the stream (start plus duration), 100-ns units
  int64_t bytes = 0;           // sum of the packet sizes
  // H.264: the pictures a decoder holds back to put them in order, from the sequence
  // parameter set's VUI; 0: the stream has no B-frames.
  int reorderDepth = -1;
  // H.264: the picture parameter set's entropy_coding_mode_flag (1 CABAC, 0 CAVLC); -1
  // when the track's avcC carries none.
  int cabac = -1;
};

struct File {
  bool opened = false;
  int videoStreams = 0, audioStreams = 0;
  Stream video, audio;
  int64_t size = 0;  // bytes on disk
};

File Probe(const std::string& path);

// The first `count` decoded pictures in presentation order, each height rows of
// width*3 bytes, top row first, blue-green-red like the host's frames.
std::vector<std::vector<uint8_t>> DecodePictures(const std::string& path, int count);

// The types of the file's top-level boxes, in file order ("ftyp", "moov", "mdat", ...).
std::vector<std::string> TopLevelBoxes(const std::string& path);
// The bytes of a file still being written that end its last whole fragment (the last
// mdat box wholly on disk); 0 when none is. What comes after is still being written.
int64_t WholeFragmentsBytes(const std::string& path);
// Where `type` first stands among `boxes`; boxes.size() when it is not there.
size_t IndexOf(const std::vector<std::string>& boxes, const std::string& type);

}  // namespace mp4_probe
