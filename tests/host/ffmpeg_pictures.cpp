#include "tests/host/ffmpeg_pictures.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "tests/host/export_process.h"
#include "tests/host/marked_clip.h"

std::vector<StoredPacket> StoredPackets(const std::string& path, const std::string& streams) {
  std::string listed;
  std::vector<StoredPacket> packets;
  if (!RunCommand({"ffprobe", "-v", "error", "-fflags", "+genpts", "-select_streams", streams, "-show_entries",
                   "packet=pts_time,size,pos,flags", "-of", "csv=p=0", path},
                  &listed))
    return packets;
  // One packet a line, its time "N/A" when it has none; some demuxers add a field of
  // side data, and blank lines.
  std::istringstream lines(listed);
  for (std::string row; std::getline(lines, row);) {
    StoredPacket p{};
    char flags[8] = {};
    const bool timed = std::sscanf(row.c_str(), "%lf,%lld,%lld,%7[^,]", &p.seconds, &p.size, &p.pos, flags) == 4;
    if (!timed && std::sscanf(row.c_str(), "N/A,%lld,%lld,%7[^,]", &p.size, &p.pos, flags) != 3) continue;
    if (!timed) p.seconds = std::nan("");
    p.key = flags[0] == 'K';
    packets.push_back(p);
  }
  return packets;
}

std::vector<DecodedPicture> PicturesFfmpegDecodes(const std::string& path, const std::string& raw, int32_t width,
                                                  int32_t height, int32_t rate, int32_t frameCount, std::string* log) {
  std::vector<DecodedPicture> decoded;
  std::string times;
  if (!RunCommand({"ffmpeg", "-v", "error", "-y", "-i", path, "-map", "0:v:0", "-fps_mode", "passthrough", "-f",
                   "rawvideo", "-pix_fmt", "rgb24", raw},
                  log) ||
      !RunCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                   "frame=best_effort_timestamp_time", "-of", "csv=p=0", path},
                  &times))
    return decoded;
  std::istringstream lines(times);
  const std::string pictures = ReadFile(raw);
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
  double first = -1.0;
  size_t at = 0;
  for (std::string row; std::getline(lines, row) && at + bytes <= pictures.size();) {
    if (row.empty()) continue;
    double time = 0.0;
    int32_t slot = decoded.empty() ? 0 : decoded.back().slot + 1;
    if (std::sscanf(row.c_str(), "%lf", &time) == 1) {
      if (first < 0.0) first = time;
      slot = static_cast<int32_t>(std::lround((time - first) * rate));
    }
    const std::vector<uint8_t> picture(pictures.begin() + static_cast<ptrdiff_t>(at),
                                       pictures.begin() + static_cast<ptrdiff_t>(at + bytes));
    decoded.push_back({slot, ReadBurntNumber(picture, width, height, frameCount)});
    at += bytes;
  }
  if (at != pictures.size()) {
    *log = "ffmpeg and ffprobe do not give as many pictures";
    decoded.clear();
  }
  return decoded;
}
