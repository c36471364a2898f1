#include "host/input/timeline_clock.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr double kMicros = 1e6;

// Rates cameras, phones and editors use; a measured rate this close to one is that rate.
// Slowest first, each whole rate before the 1001 one just below it: of two that both
// keep every picture, the whole one is taken.
constexpr FrameRate kCommonRates[] = {{24, 1}, {24000, 1001}, {25, 1}, {30, 1},  {30000, 1001}, {48, 1},       {50, 1},
                                      {60, 1}, {60000, 1001}, {90, 1}, {100, 1}, {120, 1},      {120000, 1001}};
constexpr double kCommonRateTolerance = 0.02;
// Beyond this a clip's timeline would only repeat pictures at great cost.
constexpr double kFastestTimeline = 120.0;

double Fps(FrameRate r) { return static_cast<double>(r.num) / r.den; }

FrameRate Reduced(FrameRate r) {
  int32_t g = std::gcd(r.num, r.den);
  return {r.num / g, r.den / g};
}

FrameRate RateOfPeriod(double periodUs) {
  double fps = std::min(kMicros / periodUs, kFastestTimeline);
  FrameRate nearest{std::max(1, static_cast<int32_t>(std::lround(fps))), 1};
  double nearestOff = kCommonRateTolerance;
  for (FrameRate common : kCommonRates)
    if (double off = std::abs(fps / Fps(common) - 1.0); off <= nearestOff) {
      nearest = common;
      nearestOff = off;
    }
  return nearest;
}

// A stated rate this close to a common one is that one: from Matroska's millisecond
// times FFmpeg guesses 19001/317 for 60000/1001, a part in twenty million off it; 60 is
// a part in a thousand off.
constexpr double kStatedRateSnap = 1e-4;

FrameRate Snapped(FrameRate stated) {
  for (FrameRate common : kCommonRates)
    if (std::abs(Fps(stated) / Fps(common) - 1.0) <= kStatedRateSnap) return common;
  return Reduced(stated);
}

// Whether every picture gets a frame of its own at that rate: each goes to the frame
// nearest its time (as PictureOnScreen shows it), and no two to the same one.
bool KeepsEveryPicture(const std::vector<int64_t>& pictureTimesUs, FrameRate rate) {
  const double frameUs = kMicros / Fps(rate);
  int64_t previous = -1;
  for (int64_t t : pictureTimesUs) {
    const int64_t frame = std::llround(static_cast<double>(t - pictureTimesUs.front()) / frameUs);
    if (frame <= previous) return false;
    previous = frame;
  }
  return true;
}

// The rate of the typical picture, or the slowest common rate above it that gives every
// picture its own frame: a short burst of quick pictures is kept whole, where timing
// jitter alone moves no picture off its frame. No quicker than two quick periods in a
// row: a lone picture that comes early (a screen recording's) is jitter, not a burst,
// and is not worth a timeline at many times the rate.
FrameRate RateKeepingEveryPicture(const std::vector<int64_t>& pictureTimesUs, const std::vector<double>& periods,
                                  double typicalUs) {
  double quickestRunUs = periods.front();
  for (size_t k = 1; k < periods.size(); ++k)
    quickestRunUs = std::min(quickestRunUs, std::max(periods[k - 1], periods[k]));
  const FrameRate typical = RateOfPeriod(typicalUs);
  const FrameRate quickest = RateOfPeriod(quickestRunUs);
  if (Fps(quickest) <= Fps(typical) || KeepsEveryPicture(pictureTimesUs, typical)) return typical;
  for (FrameRate common : kCommonRates)
    if (Fps(common) > Fps(typical) && Fps(common) <= Fps(quickest) && KeepsEveryPicture(pictureTimesUs, common))
      return common;
  return quickest;
}

// Jitter a constant-rate stream shows when its times are rounded to its time base
// (a millisecond in Matroska), plus a little.
double JitterTolerance(double periodUs) { return 1000.0 + periodUs / 50.0; }

}  // namespace

TimelineClock MakeTimelineClock(const std::vector<int64_t>& pictureTimesUs, const std::vector<FrameRate>& claimed,
                                FrameRate forced, const TrackSpan& sound) {
  TimelineClock clock;
  std::vector<double> periods;
  for (size_t k = 1; k < pictureTimesUs.size(); ++k)
    periods.push_back(static_cast<double>(pictureTimesUs[k] - pictureTimesUs[k - 1]));
  std::vector<double> sorted = periods;
  std::sort(sorted.begin(), sorted.end());
  FrameRate chosen{};
  double typicalUs = 0.0;
  if (!sorted.empty()) {
    typicalUs = sorted[sorted.size() / 2];
    const double tolerance = JitterTolerance(typicalUs);
    clock.variableRate = sorted.front() < typicalUs - tolerance || sorted.back() > typicalUs + tolerance;
    if (clock.variableRate) {
      clock.slowestFps = kMicros / sorted.back();
      clock.fastestFps = kMicros / sorted.front();
      chosen = RateKeepingEveryPicture(pictureTimesUs, periods, typicalUs);
    } else {
      for (FrameRate c : claimed)
        if (c.num > 0 && c.den > 0 && std::abs(kMicros / Fps(c) - typicalUs) <= tolerance) {
          chosen = Snapped(c);
          break;
        }
      if (chosen.num == 0) chosen = RateOfPeriod(typicalUs);
    }
  } else {
    for (FrameRate c : claimed)
      if (c.num > 0 && c.den > 0 && chosen.num == 0) chosen = Snapped(c);
    if (chosen.num == 0) chosen = {30, 1};
  }
  clock.rate = forced.num > 0 ? Reduced(forced) : chosen;

  const double frameUs = kMicros / Fps(clock.rate);
  // The last picture lasts as long as the one before it (one timeline frame if alone).
  const int64_t pictureEnd =
      pictureTimesUs.back() + static_cast<int64_t>(std::llround(periods.empty() ? frameUs : periods.back()));
  clock.startUs = pictureTimesUs.front();
  int64_t endUs = pictureEnd;
  if (sound.present) {
    // The pictures stay on the grid: sound that leads them by part of a frame (an AAC
    // encoder's delay in a transport stream, 21 ms) makes no frame of its own.
    const double leadFrames = static_cast<double>(clock.startUs - sound.startUs) / frameUs;
    if (leadFrames >= 1.0 - 1e-6)
      clock.startUs -= static_cast<int64_t>(std::llround(std::floor(leadFrames + 1e-6) * frameUs));
    endUs = std::max(endUs, sound.endUs);
  }
  // Nearest whole frame: sound that runs a few milliseconds past the picture (an audio
  // frame's padding) makes no frame of its own.
  double frames = static_cast<double>(endUs - clock.startUs) / frameUs;
  clock.frameCount = static_cast<int32_t>(std::clamp(std::round(frames), 1.0, static_cast<double>(INT32_MAX)));
  return clock;
}

int64_t TimelineFrameTimeUs(const TimelineClock& clock, int32_t frame) {
  return clock.startUs +
         static_cast<int64_t>(std::llround(static_cast<double>(frame) * clock.rate.den * kMicros / clock.rate.num));
}

int32_t PictureOnScreen(const TimelineClock& clock, const std::vector<int64_t>& pictureTimesUs, int32_t frame) {
  // Pictures go to the nearest frame of the timeline's grid: one due less than half a
  // frame after a frame's time is shown from that frame. A picture never lands more than
  // half a frame from its time, so picture and sound stay within half a frame.
  const int64_t slack = static_cast<int64_t>(clock.rate.den * kMicros / clock.rate.num / 2.0) - 1;
  const int64_t at = TimelineFrameTimeUs(clock, frame) + slack;
  auto after = std::upper_bound(pictureTimesUs.begin(), pictureTimesUs.end(), at);
  return static_cast<int32_t>(after - pictureTimesUs.begin()) - 1;
}
