/*
 * Checks the text of the command-line options before an export starts and turns it into the
 * numbers of SourceOptions. Each check stops at the first problem and passes its reason to Refuse.
 * An option left empty is mostly skipped, so the value already in SourceOptions stands. Numbers
 * are stored before the writer's limits are asked about, so the options are fit for use only after
 * the checks have returned true.
 */
#include "host/cli/export_option_checks.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "host/cli/timeline_limits.h"
#include "host/input/media_values.h"
#include "host/report/output_target.h"
#include "host/report/refusal.h"

namespace {

// A rate above this reads as no rate at all: FFmpeg's rate parser holds no more.
constexpr int32_t kMostFramesPerSecond = 1000000;

// The case is ignored, so "clip.MP4" passes; the length test keeps the pointer from starting
// before a name shorter than four characters.
bool EndsWithMp4(const std::string& path) {
  return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".mp4") == 0;
}

// Takes a whole decimal number from low to high and writes *value only on success. A sign in front
// is refused, "12x" fails because parsing stops before the end, and a number too large for long
// long fails through errno, which strtoll sets but does not clear, hence the reset before it. The
// bounds must lie within int32_t for the cast to keep the number.
bool ParseCount(const std::string& text, long long low, long long high, int32_t* value) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  long long parsed = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  *value = static_cast<int32_t>(parsed);
  return true;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Why `folder` (ending in '/') is no folder: the first part of it that is there but is
// a file, or that it does not exist.
std::string MissingFolderReason(const std::string& folder) {
  // The search starts at 1 to skip the slash of the root. For "/home/a.txt/out/" it tries "/home",
  // then "/home/a.txt", and names the latter if it is a file. The first part that cannot be looked
  // at ends the walk, since nothing below it can be there either.
  for (size_t end = folder.find('/', 1); end != std::string::npos; end = folder.find('/', end + 1)) {
    const std::string part = folder.substr(0, end);
    struct stat info {};
    if (stat(part.c_str(), &info) != 0) break;
    if (!S_ISDIR(info.st_mode)) return part + " is a file, not a folder";
  }
  return "the folder " + folder + " does not exist";
}

// Compares device and inode, so two spellings of a path, a symbolic link or a hard link to one
// file all match. A path that does not exist matches nothing, which lets a new output name
// through.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// Follows symbolic links: a link to a regular file passes, a folder or a device does not.
bool IsReadableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

// An empty rate leaves *num and *den as the caller set them. The rate stays a fraction, so
// 30000/1001 is compared without rounding.
bool CheckRate(const std::string& rate, int32_t* num, int32_t* den, std::string* error) {
  if (rate.empty()) return true;
  if (!ReadFrameRate(rate, num, den))
    return Refuse(error, "--rate takes frames per second, such as 30, 29.97, 30000/1001 or ntsc, not \"" + rate + "\"");
  if (*num < *den) return Refuse(error, "--rate " + rate + ": the frame rate must be at least 1 frame per second");
  // Multiplied in 64 bits, because a million times the denominator can pass the range of int32_t.
  if (*num > int64_t{kMostFramesPerSecond} * *den)
    return Refuse(error, "--rate " + rate + ": the frame rate can be at most " + std::to_string(kMostFramesPerSecond) +
                             " frames per second");
  return true;
}

bool CheckBuiltinTimeline(const std::string& size, const std::string& rate, const std::string& frames,
                          const std::string& seconds, SourceOptions* source, std::string* error) {
  if (!size.empty()) {
    if (!ReadPictureSize(size, &source->width, &source->height))
      return Refuse(error, "--size takes WIDTHxHEIGHT in pixels, such as 1280x720, or a name such as hd720, not \"" +
                               size + "\"");
    if (std::string refused; !WriterTakesPicture(source->width, source->height, &refused))
      return Refuse(error, "--size " + size + ": " + refused);
  }
  // Has to come before the length is worked out, as the frame count below is derived from this
  // rate and scale.
  if (!CheckRate(rate, &source->rate, &source->scale, error)) return false;
  if (!frames.empty() && !ParseCount(frames, 1, INT32_MAX, &source->frameCount))
    return Refuse(error, "--frames takes a whole number of frames above 0, not \"" + frames + "\"");
  const double fps = static_cast<double>(source->rate) / source->scale;
  if (!seconds.empty()) {
    char* end = nullptr;
    double s = std::strtod(seconds.c_str(), &end);
    // At 30000/1001 fps, 60 seconds make 1798.2 frames, rounded to 1798.
    double count = std::round(s * fps);
    if (*end != '\0' || !(s > 0.0))
      return Refuse(error, "--seconds takes a length in seconds above 0, not \"" + seconds + "\"");
    // Tested while still a double, because casting a value beyond int32_t is undefined; infinity
    // is refused here too. The message gives the longest whole seconds that still round to a count
    // in range: at 30 fps, 2147483647.5 / 30 gives 71582788.
    if (!(count <= INT32_MAX))
      return Refuse(
          error, "--seconds " + seconds + ": at " + std::to_string(source->rate) + "/" + std::to_string(source->scale) +
                     " fps the timeline holds at most " + std::to_string(INT32_MAX) + " frames, " +
                     std::to_string(static_cast<long long>(std::floor((INT32_MAX + 0.5) / fps))) + " seconds");
    // A length shorter than half a frame rounds to 0 and is raised to one frame. When --frames is
    // given as well, its count is checked above but replaced here.
    source->frameCount = std::max(1, static_cast<int32_t>(count));
  } else if (frames.empty()) {
    // With neither option the timeline lasts ten seconds, 300 frames at 30 fps.
    source->frameCount = std::max(1, static_cast<int32_t>(std::round(10.0 * fps)));
  }
  return true;
}

// The size goes to fitWidth and fitHeight here, not to the width and height the built-in timeline
// sets. A start of 0 is accepted, a length of 0 is not.
bool CheckInputCut(const std::string& size, const std::string& start, const std::string& length, SourceOptions* source,
                   std::string* error) {
  if (!size.empty()) {
    if (!ReadPictureSize(size, &source->fitWidth, &source->fitHeight))
      return Refuse(error, "--size takes WIDTHxHEIGHT in pixels, such as 1280x720, or a name such as hd720, not \"" +
                               size + "\"");
    if (std::string refused; !WriterTakesPicture(source->fitWidth, source->fitHeight, &refused))
      return Refuse(error, "--size " + size + ": " + refused);
  }
  if (!start.empty() && !ReadTime(start, &source->startUs))
    return Refuse(
        error, "--start takes a time from the input's beginning, such as 90, 1:30 or 0:01:30.5, not \"" + start + "\"");
  if (!length.empty() && (!ReadTime(length, &source->lengthUs) || source->lengthUs == 0))
    return Refuse(error, "--length takes a time above 0, such as 10, 1:30 or 0:01:30.5, not \"" + length + "\"");
  return true;
}

bool CheckSound(const std::string& audioRate, const std::string& channels, SourceOptions* source, std::string* error) {
  if (!audioRate.empty()) {
    if (!ReadSampleRate(audioRate, &source->audioRate))
      return Refuse(error, "--audio-rate takes a sample rate in Hz, such as 48000 or 44.1k, not \"" + audioRate + "\"");
    if (std::string refused; !WriterTakesSampleRate(source->audioRate, &refused))
      return Refuse(error, "--audio-rate " + audioRate + ": " + refused);
  }
  if (!channels.empty()) {
    // Zero gets through the parse, so WriterTakesChannels is what decides on it.
    if (!ParseCount(channels, 0, INT32_MAX, &source->audioChannels))
      return Refuse(error, "--channels takes a channel count, such as 2, not \"" + channels + "\"");
    if (std::string refused; !WriterTakesChannels(source->audioChannels, &refused))
      return Refuse(error, "--channels " + channels + ": " + refused);
  }
  return true;
}

bool CheckPlugin(const std::string& path, std::string* error) {
  if (path.empty() || IsReadableFile(path)) return true;
  return Refuse(error, "--plugin " + path +
                           (IsDirectory(path) ? " is a folder; name the plug-in library in it" : ": no such file"));
}

bool CheckOutput(const std::string& output, const std::string& input, std::string* error) {
  if (output.empty()) return Refuse(error, "--output needs a file name");
  size_t slash = output.rfind('/');
  // The slash is kept, so "/clip.mp4" gives "/" and not an empty name; a bare "clip.mp4" gives the
  // current folder.
  std::string folder = slash == std::string::npos ? "." : output.substr(0, slash + 1);
  if (IsDirectory(output)) return Refuse(error, "--output " + output + " is a folder, not a file");
  if (!IsDirectory(folder)) return Refuse(error, "--output " + output + ": " + MissingFolderReason(folder));
  // The partial file is made in the output's folder, so one this user may not write in
  // refuses the export before anything is loaded.
  if (access(folder.c_str(), W_OK | X_OK) != 0 && (errno == EACCES || errno == EROFS))
    return Refuse(error, "--output " + output + ": " +
                             (errno == EROFS ? "the folder " + folder + " is on a read-only file system"
                                             : "permission denied: the folder " + folder + " cannot be written"));
  // The finished file takes the output's place, so the input would be lost. The partial
  // file (what a stopped export left) is moved aside when writing begins, under the reader.
  if (!input.empty() && SameFile(input, output))
    return Refuse(error, "--output " + output + " is the input file; writing it would destroy the input");
  if (!input.empty() && SameFile(input, PartialPathFor(output)))
    return Refuse(error, "--input " + input + " is where the export to " + output +
                             " writes first, and writing would empty it; choose another output name");
  // The writer takes the container from the name and makes MP4 only.
  if (!EndsWithMp4(output))
    return Refuse(error, "--output " + output + ": the writer makes MP4 files only, so the name ends in .mp4");
  return true;
}
