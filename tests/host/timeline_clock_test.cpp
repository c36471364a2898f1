#include "host/input/timeline_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Picture times of count pictures at fps from startUs, rounded to a time base of tick µs.
std::vector<int64_t> Times(double fps, int count, int64_t startUs = 0, int64_t tick = 1) {
  std::vector<int64_t> times;
  for (int i = 0; i < count; ++i)
    times.push_back(startUs + std::llround(i * 1e6 / fps / static_cast<double>(tick)) * tick);
  return times;
}

TEST(TimelineClock, RateOfConstantAndVariablePictures) {
  std::vector<int64_t> phone = Times(30, 30);
  for (int64_t t : Times(15, 30, 1'000'000)) phone.push_back(t);
  for (int64_t t : Times(60, 60, 3'000'000)) phone.push_back(t);
  // 0.3 s at 60 fps in a 30 fps clip: 288 pictures, a sixteenth of the periods short.
  std::vector<int64_t> burst = Times(30, 120);
  for (int64_t t : Times(60, 18, 4'000'000)) burst.push_back(t);
  for (int64_t t : Times(30, 150, 4'300'000)) burst.push_back(t);
  // One picture of a 30 fps clip 25 ms early, as screen recordings have them.
  std::vector<int64_t> early = Times(30, 60);
  early[30] -= 25'000;
  struct Case {
    const char* name;
    std::vector<int64_t> times;
    std::vector<FrameRate> claimed;
    FrameRate forced;
    int32_t num, den, frames;
    bool variable;
    bool everyPictureKept = true;
  };
  const Case cases[] = {
      {"stream's own rate, times in milliseconds",
       Times(30000.0 / 1001, 300, 0, 1000),
       {{30000, 1001}},
       {},
       30000,
       1001,
       300,
       false},
      {"a wrong claim is not taken", Times(25, 50), {{50, 1}, {25, 1}}, {}, 25, 1, 50, false},
      {"no claim: the measured rate", Times(24, 48), {{0, 0}}, {}, 24, 1, 48, false},
      {"Matroska's guess for 59.94", Times(60000.0 / 1001, 120, 0, 1000), {{19001, 317}}, {}, 60000, 1001, 120, false},
      {"phone clip: the quickest stretch's rate", phone, {{90, 1}}, {}, 60, 1, 240, true},
      {"a short quick burst", burst, {{30, 1}}, {}, 60, 1, 558, true},
      {"a lone early picture is jitter", early, {{30, 1}}, {}, 30, 1, 60, true, false},
      {"forced", phone, {}, {48, 2}, 24, 1, 96, true},
      {"one picture", {0}, {{25, 1}}, {}, 25, 1, 1, false},
  };
  for (const Case& c : cases) {
    TimelineClock clock = MakeTimelineClock(c.times, c.claimed, c.forced, {});
    EXPECT_EQ(clock.rate.num, c.num) << c.name;
    EXPECT_EQ(clock.rate.den, c.den) << c.name;
    EXPECT_EQ(clock.frameCount, c.frames) << c.name;
    EXPECT_EQ(clock.variableRate, c.variable) << c.name;
    if (!c.everyPictureKept || c.forced.num > 0) continue;
    int32_t shown = 0;
    for (int32_t i = 0, last = -1; i < clock.frameCount; ++i)
      if (int32_t picture = PictureOnScreen(clock, c.times, i); picture != last) {
        ++shown;
        last = picture;
      }
    EXPECT_EQ(shown, static_cast<int32_t>(c.times.size())) << c.name << ": every picture is kept";
  }
}

TEST(TimelineClock, LateTracksAndThePictureOnScreen) {
  // Pictures from 0.5 s, sound from 0 to 2 s: black first, the last picture held.
  std::vector<int64_t> late = Times(10, 10, 500'000);
  TimelineClock clock = MakeTimelineClock(late, {{10, 1}}, {}, {true, 0, 2'000'000});
  EXPECT_EQ(clock.startUs, 0);
  EXPECT_EQ(clock.frameCount, 20);
  EXPECT_EQ(PictureOnScreen(clock, late, 4), -1);
  EXPECT_EQ(PictureOnScreen(clock, late, 5), 0);
  EXPECT_EQ(PictureOnScreen(clock, late, 14), 9);
  EXPECT_EQ(PictureOnScreen(clock, late, 19), 9);
  // Sound that starts later changes nothing before it; sound a few ms past the last
  // picture makes no frame of its own.
  std::vector<int64_t> plain = Times(10, 10);
  TimelineClock padded = MakeTimelineClock(plain, {{10, 1}}, {}, {true, 500'000, 1'021'000});
  EXPECT_EQ(padded.startUs, 0);
  EXPECT_EQ(padded.frameCount, 10);
  // Sound that leads by part of a frame, as an AAC encoder's delay in a transport stream
  // does, makes no frame of its own either.
  TimelineClock primed = MakeTimelineClock(Times(30, 60, 1'466'667), {{30, 1}}, {}, {true, 1'445'333, 3'472'000});
  EXPECT_EQ(primed.startUs, 1'466'667);
  EXPECT_EQ(primed.frameCount, 60);
  // At a slower timeline each frame shows the picture nearest its time.
  TimelineClock slow = MakeTimelineClock(Times(30, 30), {{30, 1}}, {24, 1}, {});
  const std::vector<int64_t> times = Times(30, 30);
  for (int32_t i = 0; i < slow.frameCount; ++i)
    EXPECT_EQ(PictureOnScreen(slow, times, i), static_cast<int32_t>(std::lround(i * 30.0 / 24))) << i;
}

}  // namespace
