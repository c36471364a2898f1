/*
 * Presents a media file as a source of numbered pictures and sound samples, reached through a
 * table of functions. Opening reads the video first, then the audio, because the clock is built
 * from the picture times and the sound's span; the cut to the requested start and length is then
 * counted in that clock's frames. Later calls recover the same heap object from the opaque handle,
 * which must go back to the close function once.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "host/file_audio_reader.h"
#include "host/file_video_reader.h"
#include "host/frame_source.h"
#include "host/timeline_clock.h"

namespace {

struct FileTimeline {
  FileVideoReader video;
  FileAudioReader audio;
  TimelineClock clock;
  int32_t first = 0;  // the clock's frame that timeline frame 0 shows
  int32_t count = 0;
  std::vector<uint8_t> black;  // the picture before the video track begins
};

FileTimeline* Timeline(SourceHandle* handle) { return reinterpret_cast<FileTimeline*>(handle); }

// What the timeline line adds about how the file's pictures were laid out.
std::string DescribeClock(const TimelineClock& clock) {
  // A steady rate gives an empty string, which Join then skips without a separator.
  if (!clock.variableRate) return {};
  char text[160];
  std::snprintf(text, sizeof text, "variable frame rate (%.3g to %.3g fps), timed at %d/%d fps", clock.slowestFps,
                clock.fastestFps, clock.rate.num, clock.rate.den);
  return text;
}

// Empty when the file holds every picture it was to hold.
std::string DescribeEarlyEnd(const FileVideoReader& video) {
  char text[160];
  // A header that states no count yields 0 promised pictures, so it falls through to the second
  // test.
  if (video.promisedFrames() > video.frameCount())
    std::snprintf(text, sizeof text, "the file ends early: its header promises %lld pictures, %d are there",
                  static_cast<long long>(video.promisedFrames()), video.frameCount());
  else if (video.unreadableAtEnd() > 0)
    std::snprintf(text, sizeof text, "the file ends early: its last %d pictures are not all there and are left out",
                  video.unreadableAtEnd());
  else
    return {};
  return text;
}

void Join(std::string* text, const std::string& part) {
  if (part.empty()) return;
  if (!text->empty()) *text += "; ";
  *text += part;
}

// The frames of the clock that the start and length keep, whole frames at the clock's rate.
bool Cut(const SourceOptions& options, FileTimeline* file, std::string* error) {
  const TimelineClock& clock = file->clock;
  const double fps = static_cast<double>(clock.rate.num) / clock.rate.den;
  const double first = std::round(static_cast<double>(options.startUs) / 1e6 * fps);
  // Compared as a double before the cast below, so a huge start cannot overflow int32_t. At 25 fps
  // a start of 1.5 s is 37.5 frames and rounds to 38.
  if (first >= clock.frameCount) {
    char text[160];
    std::snprintf(text, sizeof text, ": --start %.3f s is at or past the end of its timeline, %.3f s long",
                  static_cast<double>(options.startUs) / 1e6, clock.frameCount / fps);
    *error = options.inputPath + text;
    return false;
  }
  file->first = static_cast<int32_t>(first);
  file->count = clock.frameCount - file->first;
  // Zero keeps the rest. Otherwise at least one frame stays: 0.01 s at 25 fps rounds to 0 and
  // becomes 1. The check above leaves count at 1 or more, as clamp needs its bounds in order.
  if (options.lengthUs > 0)
    file->count = static_cast<int32_t>(std::clamp(std::round(static_cast<double>(options.lengthUs) / 1e6 * fps), 1.0,
                                                  static_cast<double>(file->count)));
  return true;
}

SourceHandle* OpenFile(const SourceOptions& options, SourceTimeline* timeline, std::string* error) {
  auto file = std::make_unique<FileTimeline>();
  if (!file->video.Open(options.inputPath, error, {options.fitWidth, options.fitHeight})) return nullptr;
  if (!file->audio.Open(options.inputPath, options.audioRate, options.audioChannels, error)) return nullptr;
  file->clock = MakeTimelineClock(file->video.frameTimesUs(), file->video.claimedRates(),
                                  {options.inputRate, options.inputScale}, file->audio.span());
  if (!Cut(options, file.get(), error)) return nullptr;
  // Uses the time of the rounded first frame, not the requested start, so sound and picture begin
  // together. It must follow Cut, which sets first.
  file->audio.StartTimelineAt(TimelineFrameTimeUs(file->clock, file->first));
  // Three bytes a pixel without row padding, the same layout the video reader hands out.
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
  Join(&timeline->note, DescribeClock(clock));
  if (file->count < clock.frameCount) {
    char text[96];
    // Less the clock's own start, so the note counts from the timeline's beginning, as --start
    // does.
    std::snprintf(text, sizeof text, "the part from %.3f s, %.3f s long",
                  static_cast<double>(TimelineFrameTimeUs(clock, file->first) - clock.startUs) / 1e6,
                  file->count * static_cast<double>(clock.rate.den) / clock.rate.num);
    Join(&timeline->note, text);
  }
  std::string warning = file->video.plan().warning;
  Join(&warning, DescribeEarlyEnd(file->video));
  if (!warning.empty()) timeline->warning = options.inputPath + ": " + warning;
  // Ownership passes to the caller here; on the earlier returns the unique_ptr frees everything.
  return reinterpret_cast<SourceHandle*>(file.release());
}

const uint8_t* FileVideo(SourceHandle* handle, int32_t frame) {
  FileTimeline& file = *Timeline(handle);
  if (frame < 0 || frame >= file.count) return nullptr;
  // With first at 38, timeline frame 2 looks up clock frame 40. A negative result means no picture
  // has come on screen yet.
  int32_t picture = PictureOnScreen(file.clock, file.video.frameTimesUs(), file.first + frame);
  return picture < 0 ? file.black.data() : file.video.Frame(picture);
}

const int16_t* FileAudio(SourceHandle* handle, int32_t start, int32_t length, int32_t* read) {
  // No offset is added, unlike for pictures: StartTimelineAt already moved sample frame 0 to the
  // cut.
  return Timeline(handle)->audio.Read(start, length, read);
}

void CloseFile(SourceHandle* handle) { delete Timeline(handle); }

}  // namespace

const FrameSource kFileSource = {
    .name = "input file",
    .open = OpenFile,
    .getVideo = FileVideo,
    .getAudio = FileAudio,
    .close = CloseFile,
};
