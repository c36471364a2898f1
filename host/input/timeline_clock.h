#pragma once
// The constant-rate timeline that a file's tracks make, as an editor lays a clip out:
// frame 0 is at the earlier start of picture and sound (sound that leads the picture
// begins on the picture's grid of frames), and timeline frame i shows the picture that
// is on screen at its time, whatever rate the pictures came at.
#include <cstdint>
#include <vector>

struct FrameRate {
  int32_t num = 0;  // frames per second = num / den; 0: none
  int32_t den = 1;
};

// Where a track lies on the file's clock, in microseconds.
struct TrackSpan {
  bool present = false;
  int64_t startUs = 0;
  int64_t endUs = 0;
};

struct TimelineClock {
  FrameRate rate;
  int64_t startUs = 0;  // time of timeline frame 0
  int32_t frameCount = 0;
  bool variableRate = false;  // the pictures do not come at one rate
  double slowestFps = 0.0;    // when variable: the longest and shortest picture
  double fastestFps = 0.0;
};

// pictureTimesUs: presentation times of the pictures, ascending, unique, at least one.
// claimed: the rates the stream states about itself, most trusted first; they are used
// when the pictures really come at one of them. forced.num > 0: that rate, whatever the
// pictures do. The timeline lasts until the later of the two tracks ends.
TimelineClock MakeTimelineClock(const std::vector<int64_t>& pictureTimesUs, const std::vector<FrameRate>& claimed,
                                FrameRate forced, const TrackSpan& sound);

// The picture on screen at timeline frame i: the last one whose time has come, a time
// rounded to the nearest frame. -1 before the first picture; the last picture stays on
// screen after the picture ends.
int32_t PictureOnScreen(const TimelineClock& clock, const std::vector<int64_t>& pictureTimesUs, int32_t frame);

// The time of timeline frame i, in microseconds on the file's clock.
int64_t TimelineFrameTimeUs(const TimelineClock& clock, int32_t frame);
