/*
 * Presents a media file as a frame source, with pictures and sound counted from one common
 * instant. OpenFile opens the picture reader, then the sound reader, builds the clock from both,
 * and lets Cut choose which of the clock's frames the timeline keeps. After that FileVideo turns a
 * timeline frame into a picture and FileAudio passes sample positions straight to the sound
 * reader. Both readers and FileVideo keep tallies of what went wrong, which FileShortfall puts
 * into words, so it tells the most once reading is done.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

#include <sys/stat.h>

#include "host/input/file_audio_reader.h"
#include "host/input/file_video_reader.h"
#include "host/input/frame_source.h"
#include "host/input/timeline_clock.h"

namespace {

// What a SourceHandle really points to. Three numberings meet here: timeline frame f is the
// clock's frame first + f, and PictureOnScreen turns that into an index among the file's pictures,
// negative before the first one.
struct FileTimeline {
  std::string path;
  struct stat opened {};  // the file as it was when opened; all zero: not known
  FileVideoReader video;
  FileAudioReader audio;
  TimelineClock clock;
  int32_t first = 0;  // the clock's frame that timeline frame 0 shows
  int32_t count = 0;
  std::vector<uint8_t> black;  // the picture before the video track begins
  int32_t held = 0;            // frames whose picture could not be read, shown as the one before
};

// Valid only for handles that OpenFile gave out and CloseFile has not yet deleted.
FileTimeline* Timeline(SourceHandle* handle) { return reinterpret_cast<FileTimeline*>(handle); }

// What the timeline line adds about how the file's pictures were laid out.
std::string DescribeClock(const TimelineClock& clock) {
  if (!clock.variableRate) return {};
  char text[160];
  std::snprintf(text, sizeof text, "variable frame rate (%.3g to %.3g fps), timed at %d/%d fps", clock.slowestFps,
                clock.fastestFps, clock.rate.num, clock.rate.den);
  return text;
}

// Empty when the file holds every picture it was to hold. endUs: where its timeline
// ends on its clock.
std::string DescribeEarlyEnd(const FileVideoReader& video, int64_t endUs, int64_t frameUs) {
  char text[160];
  // The first reason that holds is the one reported. For the last, at 25 fps a frame is 40000 us,
  // so a timeline ending at 10.000 s is called short only if the header states more than 10.050 s.
  const int64_t statedUs = video.statedEndUs();
  if (video.promisedFrames() > video.frameCount())
    std::snprintf(text, sizeof text, "the file ends early: its header promises %lld pictures, %d are there",
                  static_cast<long long>(video.promisedFrames()), video.frameCount());
  else if (video.unreadableAtEnd() > 0)
    std::snprintf(text, sizeof text, "the file ends early: its last %d pictures are not all there and are left out",
                  video.unreadableAtEnd());
  // Further than a frame and a little, as a container rounds its length.
  else if (statedUs > endUs + frameUs + 10000)
    std::snprintf(text, sizeof text, "the file ends early: its header says it lasts until %.3f s, it holds %.3f s",
                  static_cast<double>(statedUs) / 1e6, static_cast<double>(endUs) / 1e6);
  else
    return {};
  return text;
}

// Skipping empty parts lets callers pass a description without checking whether there was anything
// to say.
void Join(std::string* text, const std::string& part) {
  if (part.empty()) return;
  if (!text->empty()) *text += "; ";
  *text += part;
}

// The frames of the clock that the start and length keep, whole frames at the clock's rate.
bool Cut(const SourceOptions& options, FileTimeline* file, std::string* error) {
  const TimelineClock& clock = file->clock;
  const double fps = static_cast<double>(clock.rate.num) / clock.rate.den;
  // Kept as a double until it is known to lie below frameCount, so a huge start is refused before
  // the cast to 32 bits could overflow.
  const double first = std::round(static_cast<double>(options.startUs) / 1e6 * fps);
  if (first >= clock.frameCount) {
    char text[200];
    std::snprintf(text, sizeof text,
                  ": --start %.3f s is at or past the end of its timeline, %.3f s long; the last frame starts at "
                  "%.3f s, and --start rounds to the nearest frame",
                  static_cast<double>(options.startUs) / 1e6, clock.frameCount / fps, (clock.frameCount - 1) / fps);
    *error = options.inputPath + text;
    return false;
  }
  file->first = static_cast<int32_t>(first);
  file->count = clock.frameCount - file->first;
  // A length of 0 keeps everything after the start. Otherwise at least one frame is kept and no
  // more than are left: with 250 frames at 25 fps, a start of 2 s and a length of 10 s give first
  // 50 and count 200. The check above leaves count at 1 or more, as clamp needs its bounds in
  // order.
  if (options.lengthUs > 0)
    file->count = static_cast<int32_t>(std::clamp(std::round(static_cast<double>(options.lengthUs) / 1e6 * fps), 1.0,
                                                  static_cast<double>(file->count)));
  return true;
}

SourceHandle* OpenFile(const SourceOptions& options, SourceTimeline* timeline, std::string* error) {
  auto file = std::make_unique<FileTimeline>();
  file->path = options.inputPath;
  // Taken before the readers open the file, so a change during opening shows too. A failure here
  // is not an error; it only leaves ChangeOf with nothing to compare.
  if (stat(file->path.c_str(), &file->opened) != 0) file->opened = {};
  if (!file->video.Open(options.inputPath, error, {options.fitWidth, options.fitHeight})) return nullptr;
  // Needs the pictures opened first, because the sound follows the parts of a joined recording
  // that they found.
  if (!file->audio.Open(options.inputPath, options.audioRate, options.audioChannels, error, &file->video.segments()))
    return nullptr;
  file->clock = MakeTimelineClock(file->video.frameTimesUs(), file->video.claimedRates(),
                                  {options.inputRate, options.inputScale}, file->audio.span());
  if (!Cut(options, file.get(), error)) return nullptr;
  // Uses the time of the rounded first frame, not startUs, or sound and picture could be up to
  // half a frame apart. At 25 fps a start of 1.01 s rounds to frame 25, so the sound too begins
  // 1.000 s into the clock.
  file->audio.StartTimelineAt(TimelineFrameTimeUs(file->clock, file->first));
  file->black.assign(static_cast<size_t>(file->video.width()) * 3 * static_cast<size_t>(file->video.height()), 0);
  const TimelineClock& clock = file->clock;
  *timeline = {file->video.width(),
               file->video.height(),
               clock.rate.num,
               clock.rate.den,
               file->count,
               file->audio.rate(),
               file->audio.channels(),
               {},
               {}};
  timeline->silent = !file->audio.present();
  timeline->note = file->video.plan().note;
  if (const int32_t joined = file->video.segments().recordings(); joined > 1)
    Join(&timeline->note, std::to_string(joined) + " recordings joined end to end");
  Join(&timeline->note, DescribeClock(clock));
  if (file->count < clock.frameCount) {
    char text[96];
    // The clock's own start is taken off, as the file's times need not begin at zero.
    std::snprintf(text, sizeof text, "the part from %.3f s, %.3f s long",
                  static_cast<double>(TimelineFrameTimeUs(clock, file->first) - clock.startUs) / 1e6,
                  file->count * static_cast<double>(clock.rate.den) / clock.rate.num);
    Join(&timeline->note, text);
  }
  std::string warning = file->video.plan().warning;
  // Measured to the end of the whole clock, not of the part kept, so a chosen length is not
  // mistaken for a file that ends early.
  Join(&warning, DescribeEarlyEnd(file->video, TimelineFrameTimeUs(clock, clock.frameCount),
                                  TimelineFrameTimeUs(clock, 1) - TimelineFrameTimeUs(clock, 0)));
  if (!warning.empty()) timeline->warning = options.inputPath + ": " + warning;
  // Ownership passes to the caller here. On the earlier returns the unique_ptr frees the readers.
  return reinterpret_cast<SourceHandle*>(file.release());
}

// Null is the answer to a frame outside the timeline. Inside it, a picture that cannot be read
// gives way to the last one the reader has, or to black if there is none.
const uint8_t* FileVideo(SourceHandle* handle, int32_t frame) {
  FileTimeline& file = *Timeline(handle);
  if (frame < 0 || frame >= file.count) return nullptr;
  int32_t picture = PictureOnScreen(file.clock, file.video.frameTimesUs(), file.first + frame);
  if (picture < 0) return file.black.data();
  if (const uint8_t* pixels = file.video.Frame(picture)) return pixels;
  // The timeline promised this frame: it holds the picture before rather than going missing.
  ++file.held;
  const uint8_t* before = file.video.LastFrame();
  return before != nullptr ? before : file.black.data();
}

// The limit here is where the file's sound ends; count plays no part. The samples belong to the
// reader and are overwritten by a later call.
const int16_t* FileAudio(SourceHandle* handle, int32_t start, int32_t length, int32_t* read) {
  return Timeline(handle)->audio.Read(start, length, read);
}

// Seconds on the timeline of a time on the file's clock.
double TimelineSeconds(const FileTimeline& file, int64_t us) {
  // Negative for a time before the part that was kept.
  return static_cast<double>(us - TimelineFrameTimeUs(file.clock, file.first)) / 1e6;
}

double PictureSeconds(const FileTimeline& file, int32_t i) {
  return TimelineSeconds(file, file.video.frameTimesUs()[static_cast<size_t>(i)]);
}

// Compares the path as it stands now with the state taken in OpenFile. Inode and device come
// first, since size and time mean little once another file has taken the name; the modification
// time catches a rewrite that kept the size.
std::string ChangeOf(const FileTimeline& file) {
  struct stat now {};
  if (file.opened.st_ino == 0) return {};
  if (stat(file.path.c_str(), &now) != 0) return "the file was removed while it was read";
  if (now.st_ino != file.opened.st_ino || now.st_dev != file.opened.st_dev)
    return "the file was replaced while it was read";
  if (now.st_size < file.opened.st_size) {
    char text[128];
    std::snprintf(text, sizeof text, "the file shrank while it was read, from %lld to %lld bytes",
                  static_cast<long long>(file.opened.st_size), static_cast<long long>(now.st_size));
    return text;
  }
  if (now.st_size != file.opened.st_size || now.st_mtim.tv_sec != file.opened.st_mtim.tv_sec ||
      now.st_mtim.tv_nsec != file.opened.st_mtim.tv_nsec)
    return "the file was written to while it was read";
  return {};
}

// An empty result means there is nothing to report. The handle must still be open, and ChangeOf
// looks at the file at the moment of this call.
std::string FileShortfall(SourceHandle* handle) {
  const FileTimeline& file = *Timeline(handle);
  std::string text;
  char part[200];
  // Picture indexes in ascending order, so the first and last entries give the stretch affected.
  // The damaged ones below are timestamps instead and go through TimeUs.
  if (const std::set<int32_t>& missing = file.video.undecodable(); !missing.empty()) {
    std::snprintf(part, sizeof part,
                  "%zu of its pictures (%.3f s to %.3f s) do not decode; the picture after each stands in",
                  missing.size(), PictureSeconds(file, *missing.begin()), PictureSeconds(file, *missing.rbegin()));
    Join(&text, part);
  }
  if (const std::set<int64_t>& damaged = file.video.damaged(); !damaged.empty()) {
    std::snprintf(part, sizeof part,
                  "%zu of its pictures (%.3f s to %.3f s) are damaged, made up in part by the decoder", damaged.size(),
                  TimelineSeconds(file, file.video.TimeUs(*damaged.begin())),
                  TimelineSeconds(file, file.video.TimeUs(*damaged.rbegin())));
    Join(&text, part);
  }
  if (file.held > 0) {
    std::snprintf(part, sizeof part, "%d frames show the picture before theirs, which could not be read", file.held);
    Join(&text, part);
  }
  // The sound's count starts again at each Restart, so an error met twice by decoding again is not
  // added twice.
  if (const int64_t errors = file.video.decodeErrors() + file.audio.decodeErrors(); errors > 0) {
    std::snprintf(part, sizeof part, "%lld decoding errors", static_cast<long long>(errors));
    Join(&text, part);
  }
  Join(&text, ChangeOf(file));
  return text.empty() ? text : file.path + ": " + text;
}

void CloseFile(SourceHandle* handle) { delete Timeline(handle); }

}  // namespace

// Designated initializers have to follow the order in which FrameSource declares its members.
const FrameSource kFileSource = {
    .name = "input file",
    .open = OpenFile,
    .getVideo = FileVideo,
    .getAudio = FileAudio,
    .shortfall = FileShortfall,
    .close = CloseFile,
};
