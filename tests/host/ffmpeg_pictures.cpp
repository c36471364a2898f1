/*
 * Runs ffprobe and ffmpeg as child processes, turns their text and raw output into packet and
 * picture lists, and compares an export with those pictures. Decoded pictures carry a slot,
 * counted in frames from the first picture, and the number read from their pixels. Placement uses
 * these to find how far the export is shifted against the clip, and FirstWrongFrame needs that
 * shift as its offset. The functions share no state.
 */
#include "tests/host/ffmpeg_pictures.h"

#include <algorithm>
#include <climits>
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
    // The flags field stops at a comma, so side data after it is ignored. A row without a time
    // fails here at its first field and is tried again as "N/A"; blank rows fail both patterns and
    // are skipped.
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
  // rgb24 takes three bytes a pixel with no row padding: 192x176 gives 101376 bytes a picture.
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
  double first = -1.0;
  size_t at = 0;
  for (std::string row; std::getline(lines, row) && at + bytes <= pictures.size();) {
    if (row.empty()) continue;
    double time = 0.0;
    // Kept only when the row has no readable time.
    int32_t slot = decoded.empty() ? 0 : decoded.back().slot + 1;
    if (std::sscanf(row.c_str(), "%lf", &time) == 1) {
      if (first < 0.0) first = time;
      // Rounding absorbs the printed time's limited precision: at rate 30, 0.1 s after the first
      // picture is slot 3.
      slot = static_cast<int32_t>(std::lround((time - first) * rate));
    }
    const std::vector<uint8_t> picture(pictures.begin() + static_cast<ptrdiff_t>(at),
                                       pictures.begin() + static_cast<ptrdiff_t>(at + bytes));
    decoded.push_back({slot, ReadBurntNumber(picture, width, height, frameCount)});
    at += bytes;
  }
  // Bytes left over mean the listed times ran out before the pictures did, so the pairing of the
  // two can't be relied on.
  if (at != pictures.size()) {
    *log = "ffmpeg and ffprobe do not give as many pictures";
    decoded.clear();
  }
  return decoded;
}

int32_t Placement(const std::vector<int32_t>& exported, const std::vector<DecodedPicture>& decodes) {
  const auto read = std::find_if(exported.begin(), exported.end(), [](int32_t n) { return n >= 0; });
  if (read == exported.end()) return INT32_MIN;
  const auto placed =
      std::find_if(decodes.begin(), decodes.end(), [&](const DecodedPicture& d) { return d.number == *read; });
  if (placed == decodes.end()) return INT32_MIN;
  // With exported {-1, -1, 5} and picture 5 in slot 0, the result is 2.
  return static_cast<int32_t>(read - exported.begin()) - placed->slot;
}

std::string FirstWrongFrame(const std::vector<int32_t>& exported, const std::vector<DecodedPicture>& decodes,
                            int32_t offset, const Stretch& unjudged) {
  for (size_t k = 0; k < exported.size(); ++k) {
    const int32_t slot = static_cast<int32_t>(k) - offset;
    if (unjudged.Holds(slot)) continue;
    const DecodedPicture* shown = nullptr;
    // The picture on screen is the one with the highest slot not after this one: with slots 0, 2
    // and 4, slot 3 still shows slot 2's. On equal slots the later entry wins.
    for (const DecodedPicture& d : decodes)
      if (d.slot <= slot && (shown == nullptr || d.slot >= shown->slot)) shown = &d;
    // Frames before the first picture have nothing to compare with.
    if (shown == nullptr || shown->number < 0 || unjudged.Holds(shown->slot)) continue;
    if (exported[k] != shown->number)
      return "frame " + std::to_string(k) + " shows " + std::to_string(exported[k]) + ", ffmpeg " +
             std::to_string(shown->number);
  }
  // The loop above visits only frames that were exported, so an export that stops early would pass
  // it; looking for the last readable, judged picture catches that.
  const auto last = std::find_if(decodes.rbegin(), decodes.rend(),
                                 [&](const DecodedPicture& d) { return d.number >= 0 && !unjudged.Holds(d.slot); });
  if (last != decodes.rend() && std::find(exported.begin(), exported.end(), last->number) == exported.end())
    return "picture " + std::to_string(last->number) + " is not exported";
  return {};
}
