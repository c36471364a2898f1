/*
 * Pins down the plan MakeEncodePlan computes from an OutputJob and an ExportSettingsRecord. Tables
 * of worked rows go through RunCases, which compares whole plans field by field with ExpectPlan,
 * so a refused plan has its saturated figures checked as well as its refusal. Smaller tables look
 * at one field at a time, and one of them holds TargetSizeBitrateRule to the bitrate the plan
 * gives. A last sweep over extreme inputs has no expected figures: it checks relations between
 * plan, job and settings. The tests share constants and helpers but no mutable state, so they can
 * run in any order.
 */
#include "encoder/encode_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "encoder/int128_math.h"

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
// The quality bitrate a plan shows when the computed one does not fit 32 bits; such rows also
// expect encodable to be false. The 50'000'000 in the target-size rows is a different bound, and a
// plan that meets it can still be encoded.
constexpr uint32_t kBitrateCeiling = std::numeric_limits<uint32_t>::max();

// The frame rate is rate / scale, in that order: 30000, 1001 is 29.97 frames a second. The empty
// braces initialise the members not set here, so no plan depends on an indeterminate value.
OutputJob Job(int32_t width, int32_t height, int32_t rate, int32_t scale, int32_t frameCount) {
  OutputJob job{};
  job.width = width;
  job.height = height;
  job.rate = rate;
  job.scale = scale;
  job.frameCount = frameCount;
  return job;
}

// EXPECT rather than ASSERT, so one run shows all the fields a change has moved. A field added to
// EncodePlan goes unchecked by the tables until it gets a line here.
void ExpectPlan(const EncodePlan& actual, const EncodePlan& expected) {
  EXPECT_EQ(actual.sourceFps, expected.sourceFps);
  EXPECT_EQ(actual.targetFps, expected.targetFps);
  EXPECT_EQ(actual.outputFrameCount, expected.outputFrameCount);
  EXPECT_EQ(actual.frameDuration, expected.frameDuration);
  EXPECT_EQ(actual.videoBitrate, expected.videoBitrate);
  EXPECT_EQ(actual.aacBytesPerSecond, expected.aacBytesPerSecond);
  EXPECT_EQ(actual.sourceRate.numerator, expected.sourceRate.numerator);
  EXPECT_EQ(actual.sourceRate.denominator, expected.sourceRate.denominator);
  EXPECT_EQ(actual.targetRate.numerator, expected.targetRate.numerator);
  EXPECT_EQ(actual.targetRate.denominator, expected.targetRate.denominator);
  EXPECT_EQ(actual.encodable, expected.encodable);
  EXPECT_EQ(actual.retimed, expected.retimed);
  // Not zero in the rows only for a target size over at least one whole second. It is then a tenth
  // of the video's bits: 13,853,013 bit/s * 60 s / 10 = 83,118,078, and for the hour at the floor
  // 30,000 * 3600 / 10 = 10,800,000.
  EXPECT_EQ(actual.videoBufferBits, expected.videoBufferBits);
}

// The rows fill `expected` by position, in the member order of EncodePlan. Swapping two members of
// like type there would still compile and give the figures to the wrong fields; encodable comes
// before retimed, for example.
struct PlanCase {
  const char* name;
  OutputJob job;
  ExportSettingsRecord settings;
  EncodePlan expected;
};

// The trace puts the row's name into its failures, and since ExpectPlan's checks are not fatal,
// the rows after a failing one still run.
void RunCases(const std::vector<PlanCase>& cases) {
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectPlan(MakeEncodePlan(c.job, c.settings), c.expected);
  }
}

// Every worked example for whole-number rates; the figures are the product's contract.
TEST(EncodePlan, WholeRatesGiveTheWorkedFigures) {
  // The quality figures start from 8,000,000 bit/s for 1920x1080 at 30 fps and quality 100. They
  // follow pixels and output rate in proportion, and quality as (quality / 100)^1.5: quality 80
  // gives 8,000,000 * 0.71554 = 5,724,334, and 640x480 at 200 fps gives 7,901,234.
  const ExportSettingsRecord q100{.VideoQuality = 100};
  const ExportSettingsRecord q80{.VideoQuality = 80};
  // Output frame counts are truncated. The 122 for 123 frames is what double arithmetic gives: 123
  // / 30 is stored just below 4.1, and times 30 it lands just under 123. Code that counts in exact
  // fractions would give 123 and fail that row. A negative count passes through as it is, -300
  // staying -300, and the plan stays encodable.
  RunCases({
      {"full HD, quality 100",
       Job(1920, 1080, 30, 1, 1800),
       q100,
       {30, 30, 1800, 333'333, 8'000'000, 16'000, {30, 1}, {30, 1}, true, false, 0}},
      {"full HD, quality 80",
       Job(1920, 1080, 30, 1, 1800),
       q80,
       {30, 30, 1800, 333'333, 5'724'334, 16'000, {30, 1}, {30, 1}, true, false, 0}},
      {"4K at 60 has no upper limit",
       Job(3840, 2160, 60, 1, 600),
       q100,
       {60, 60, 600, 166'666, 64'000'000, 16'000, {60, 1}, {60, 1}, true, false, 0}},
      {"16x16 at quality 1 has no lower limit",
       Job(16, 16, 30, 1, 300),
       ExportSettingsRecord{.VideoQuality = 1},
       {30, 30, 300, 333'333, 0, 16'000, {30, 1}, {30, 1}, true, false, 0}},
      {"custom 200 fps",
       Job(640, 480, 30, 1, 1800),
       ExportSettingsRecord{.VideoQuality = 100, .UseCustomFPS = true, .OutputFPS = 200},
       {30, 200, 12'000, 50'000, 7'901'234, 16'000, {30, 1}, {200, 1}, true, true, 0}},
      {"custom 1 fps",
       Job(640, 480, 30, 1, 1800),
       ExportSettingsRecord{.VideoQuality = 100, .UseCustomFPS = true, .OutputFPS = 1},
       {30, 1, 60, 10'000'000, 39'506, 16'000, {30, 1}, {1, 1}, true, true, 0}},
      {"29 fps source",
       Job(1920, 1080, 29, 1, 290),
       q100,
       {29, 29, 290, 344'827, 7'733'333, 16'000, {29, 1}, {29, 1}, true, false, 0}},
      {"scale 0 means 30",
       Job(1920, 1080, 12345, 0, 300),
       q100,
       {30, 30, 300, 333'333, 8'000'000, 16'000, {30, 1}, {30, 1}, true, false, 0}},
      {"negative scale means 30",
       Job(1920, 1080, 7, -4, 300),
       q100,
       {30, 30, 300, 333'333, 8'000'000, 16'000, {30, 1}, {30, 1}, true, false, 0}},
      {"a whole ratio is reduced",
       Job(1920, 1080, 60000, 2000, 300),
       q100,
       {30, 30, 300, 333'333, 8'000'000, 16'000, {30, 1}, {30, 1}, true, false, 0}},
      {"123 frames fall one short",
       Job(1920, 1080, 30, 1, 123),
       q100,
       {30, 30, 122, 333'333, 8'000'000, 16'000, {30, 1}, {30, 1}, true, false, 0}},
      {"no frames",
       Job(1920, 1080, 30, 1, 0),
       q100,
       {30, 30, 0, 333'333, 8'000'000, 16'000, {30, 1}, {30, 1}, true, false, 0}},
      {"a negative frame count gives no output frame, as 0 does",
       Job(1920, 1080, 30, 1, -300),
       q100,
       {30, 30, -300, 333'333, 8'000'000, 16'000, {30, 1}, {30, 1}, true, false, 0}},
      {"target 100 MB over 60 s",
       Job(1920, 1080, 30, 1, 1800),
       ExportSettingsRecord{.UseTargetSize = true},
       {30, 30, 1800, 333'333, 13'853'013, 16'000, {30, 1}, {30, 1}, true, false, 83'118'078}},
      {"target 10 MB with 320 kbps audio",
       Job(1920, 1080, 30, 1, 1800),
       ExportSettingsRecord{.AudioBitrate = 320, .UseTargetSize = true, .TargetSizeMB = 10.0},
       {30, 30, 1800, 333'333, 1'078'101, 40'000, {30, 1}, {30, 1}, true, false, 6'468'606}},
      {"target 2 MB: the video keeps half when 320 kbps audio would take more",
       Job(1920, 1080, 30, 1, 1800),
       ExportSettingsRecord{.AudioBitrate = 320, .UseTargetSize = true, .TargetSizeMB = 2.0},
       {30, 30, 1800, 333'333, 139'810, 40'000, {30, 1}, {30, 1}, true, false, 838'860}},
      {"target 1 MB over an hour is raised to the floor",
       Job(1920, 1080, 30, 1, 108'000),
       ExportSettingsRecord{.UseTargetSize = true, .TargetSizeMB = 1.0},
       {30, 30, 108'000, 333'333, 30'000, 16'000, {30, 1}, {30, 1}, true, false, 10'800'000}},
      {"under one whole second takes the ceiling",
       Job(1920, 1080, 30, 1, 29),
       ExportSettingsRecord{.UseTargetSize = true},
       {30, 30, 29, 333'333, 50'000'000, 16'000, {30, 1}, {30, 1}, true, false, 0}},
      {"target 1000 MB over 60 s takes the ceiling",
       Job(1920, 1080, 30, 1, 1800),
       ExportSettingsRecord{.UseTargetSize = true, .TargetSizeMB = 1000.0},
       {30, 30, 1800, 333'333, 50'000'000, 16'000, {30, 1}, {30, 1}, true, false, 300'000'000}},
  });
}

// The rule that settled a target-size bitrate agrees with the bitrate the plan gives.
TEST(EncodePlan, TargetSizeBitrateRuleNamesTheBoundItMet) {
  struct Row {
    double megabytes;
    int32_t audioBitrate;
    int32_t frames;  // at 30/1
    TargetBitrateRule rule;
    uint32_t bitrate;
  };
  // The share is the file's bits a second less the audio: 100 * 1,048,576 * 8 / 60 = 13,981,013,
  // minus 128,000 is 13,853,013. For 1 MB over 60 s that would leave 11,810 of 139,810, so the
  // video takes half, 69,905. Over an hour the whole budget is 2,330 bit/s and the floor of 30,000
  // applies. 1000 MB over 60 s would be about 139.7 million and stops at the ceiling; 29 frames
  // hold no whole second to divide by and get the ceiling too.
  const Row rows[] = {
      {100.0, 128, 1'800, TargetBitrateRule::kShare, 13'853'013},
      {1.0, 128, 108'000, TargetBitrateRule::kFloor, 30'000},
      {1000.0, 128, 1'800, TargetBitrateRule::kCeiling, 50'000'000},
      {100.0, 128, 29, TargetBitrateRule::kCeiling, 50'000'000},  // under one whole second
      {1.0, 128, 1'800, TargetBitrateRule::kVideoHalf, 69'905},
  };
  for (const Row& row : rows) {
    ExportSettingsRecord settings;
    settings.UseTargetSize = true;
    settings.TargetSizeMB = row.megabytes;
    settings.AudioBitrate = row.audioBitrate;
    // The picture size plays no part in this mode: 100 MB over 60 s gives 13,853,013 here at
    // 640x360 and in the table above at 1920x1080.
    const OutputJob job = Job(640, 360, 30, 1, row.frames);
    // The rule and the bitrate come from two separate calls, so a bound changed for one and not
    // for the other fails here.
    EXPECT_EQ(TargetSizeBitrateRule(job, settings), row.rule) << row.megabytes << " MB, " << row.frames;
    EXPECT_EQ(MakeEncodePlan(job, settings).videoBitrate, row.bitrate) << row.megabytes << " MB, " << row.frames;
  }
}

// 10,000,000 / 29 is 344,827.59 and must give 344,827. Fractional rates differ: the 30000/1001
// rows below expect 333,667 for 333,666.67, the nearest unit. 10,000,000 fps is the last whole
// rate with a full unit for each frame and is still encodable; 10,000,001 is refused further down.
TEST(EncodePlan, FrameDurationTruncatesForWholeRates) {
  const struct {
    int32_t fps;
    int64_t duration;
  } cases[] = {{30, 333'333}, {29, 344'827}, {60, 166'666}, {200, 50'000}, {1, 10'000'000}, {10'000'000, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fps);
    // The source stays at 30 frames of 30/1, one second, so only the custom rate moves the
    // duration.
    const EncodePlan plan =
        MakeEncodePlan(Job(16, 16, 30, 1, 30), ExportSettingsRecord{.UseCustomFPS = true, .OutputFPS = c.fps});
    EXPECT_EQ(plan.frameDuration, c.duration);
    EXPECT_TRUE(plan.encodable);
  }
}

// The pump blends only when the output rate is one of the user's own and differs from
// the source's exact rate; an equal custom rate, written another way, maps one to one.
TEST(EncodePlan, RetimedOnlyForACustomRateUnlikeTheSource) {
  // `fps` counts only where `custom` is set: the first row holds 60 and is still not retimed. 60/2
  // has to be reduced to 30/1 before it is compared, while 30000/1001 is not 30 and has to blend.
  const struct {
    const char* name;
    int32_t rate, scale;
    bool custom;
    int32_t fps;
    bool retimed;
  } cases[] = {
      {"source rate", 30, 1, false, 60, false},
      {"custom equal to the source", 30, 1, true, 30, false},
      {"custom equal to an unreduced source", 60, 2, true, 30, false},
      {"custom double", 30, 1, true, 60, true},
      {"custom half", 60, 1, true, 30, true},
      {"custom whole against a fractional source", 30000, 1001, true, 30, true},
      {"fractional source", 30000, 1001, false, 30, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ExportSettingsRecord settings{.UseCustomFPS = c.custom, .OutputFPS = c.fps};
    EXPECT_EQ(MakeEncodePlan(Job(16, 16, c.rate, c.scale, 30), settings).retimed, c.retimed);
  }
}

// A kilobit is 1000 bits here, so 128 kbps is 128,000 / 8 = 16,000 bytes a second.
TEST(EncodePlan, AacByteRateIsTheBitrateTimes125) {
  const struct {
    int32_t kbps;
    uint32_t bytes;
  } cases[] = {{96, 12'000}, {128, 16'000}, {160, 20'000}, {192, 24'000}, {256, 32'000}, {320, 40'000}};
  for (const auto& c : cases) {
    EXPECT_EQ(
        MakeEncodePlan(Job(1920, 1080, 30, 1, 30), ExportSettingsRecord{.AudioBitrate = c.kbps}).aacBytesPerSecond,
        c.bytes)
        << c.kbps;
  }
}

// A fractional source keeps its exact rate: the output runs at rate/scale, so picture
// and sound stay together instead of drifting by 3.3%.
TEST(EncodePlan, FractionalRatesStayExact) {
  const ExportSettingsRecord q80{.VideoQuality = 80};
  const ExportSettingsRecord custom60{.VideoQuality = 80, .UseCustomFPS = true, .OutputFPS = 60};
  // 300 frames at 30000/1001 last 10.01 s, so 60 fps gives 600.6 and 600 frames are kept.
  // sourceFps and targetFps hold only the whole part, 29, or 0 for 1/2, so they cannot stand in
  // for the exact rates in a calculation or as a divisor. The target-size row lasts 60.06 s and is
  // budgeted over 60 whole seconds, giving the same bitrate as 1800 frames at 30/1; dividing by 29
  // would count 62.
  RunCases({
      {"30000/1001",
       Job(1920, 1080, 30000, 1001, 300),
       q80,
       {29, 29, 300, 333'667, 5'718'615, 16'000, {30000, 1001}, {30000, 1001}, true, false, 0}},
      {"30000/1001 to 60",
       Job(1920, 1080, 30000, 1001, 300),
       custom60,
       {29, 60, 600, 166'666, 11'448'668, 16'000, {30000, 1001}, {60, 1}, true, true, 0}},
      {"24000/1001",
       Job(1920, 1080, 24000, 1001, 300),
       q80,
       {23, 23, 300, 417'083, 4'574'892, 16'000, {24000, 1001}, {24000, 1001}, true, false, 0}},
      {"24000/1001 to 60",
       Job(1920, 1080, 24000, 1001, 300),
       custom60,
       {23, 60, 750, 166'666, 11'448'668, 16'000, {24000, 1001}, {60, 1}, true, true, 0}},
      {"60000/1001",
       Job(1920, 1080, 60000, 1001, 300),
       q80,
       {59, 59, 300, 166'833, 11'437'230, 16'000, {60000, 1001}, {60000, 1001}, true, false, 0}},
      {"60000/1001 to 60",
       Job(1920, 1080, 60000, 1001, 300),
       custom60,
       {59, 60, 300, 166'666, 11'448'668, 16'000, {60000, 1001}, {60, 1}, true, true, 0}},
      {"60000/2002 is reduced",
       Job(1920, 1080, 60000, 2002, 300),
       q80,
       {29, 29, 300, 333'667, 5'718'615, 16'000, {30000, 1001}, {30000, 1001}, true, false, 0}},
      {"half a frame a second",
       Job(1920, 1080, 1, 2, 10),
       q80,
       {0, 0, 10, 20'000'000, 95'405, 16'000, {1, 2}, {1, 2}, true, false, 0}},
      {"target size counts the exact 60 seconds",
       Job(1920, 1080, 30000, 1001, 1800),
       ExportSettingsRecord{.UseTargetSize = true},
       {29, 29, 1800, 333'667, 13'853'013, 16'000, {30000, 1001}, {30000, 1001}, true, false, 83'118'078}},
  });
}

// Jobs the arithmetic cannot carry come back saturated and refused, never undefined.
TEST(EncodePlan, JobsOutsideTheArithmeticAreRefused) {
  // Rows that leave VideoQuality out use the record's default, and their figures fit quality 80:
  // the custom rate 0 row expects 266,666 * 0.71554 = 190,811. Changing that default moves these
  // rows.
  const ExportSettingsRecord q100{.VideoQuality = 100};
  // An unusable rate is replaced by 1/1 in the exact rates, while sourceFps still shows the 0 or
  // -30 it came from. Limits are met from both sides: 715,827,882 pixels of 3 bytes are
  // 2,147,483,646 and fit int32, one pixel more does not; 17,179,869 kbps * 125 is 2,147,483,625,
  // and one more keeps that figure but is refused. A target of 0 MB under one second gives bitrate
  // 0 and a refusal, not the ceiling that the default size gets there.
  RunCases({
      {"source rate 0",
       Job(1920, 1080, 0, 1, 300),
       q100,
       {0, 0, 300, 10'000'000, 266'666, 16'000, {1, 1}, {1, 1}, false, false, 0}},
      {"negative source rate",
       Job(1920, 1080, -30, 1, 300),
       q100,
       {-30, -30, 300, 10'000'000, 266'666, 16'000, {1, 1}, {1, 1}, false, false, 0}},
      {"custom rate 0",
       Job(1920, 1080, 30, 1, 300),
       ExportSettingsRecord{.UseCustomFPS = true, .OutputFPS = 0},
       {30, 0, 10, 10'000'000, 190'811, 16'000, {30, 1}, {1, 1}, false, true, 0}},
      {"custom rate past one unit a frame",
       Job(16, 16, 30, 1, 1),
       ExportSettingsRecord{.UseCustomFPS = true, .OutputFPS = 10'000'001},
       {30, 10'000'001, 333'333, 1, 235'569'324, 16'000, {30, 1}, {10'000'001, 1}, false, true, 0}},
      {"fractional rate past one unit a frame",
       Job(16, 16, kMax, 2, 0),
       q100,
       {kMax / 2, kMax / 2, 0, 1, kBitrateCeiling, 16'000, {kMax, 2}, {kMax, 2}, false, false, 0}},
      {"too many output frames",
       Job(16, 16, 1, 1, kMax),
       ExportSettingsRecord{.VideoQuality = 100, .UseCustomFPS = true, .OutputFPS = 200},
       {1, 200, kMax, 50'000, 6'584, 16'000, {1, 1}, {200, 1}, false, true, 0}},
      {"sample times past int64",
       Job(16, 16, 1, kMax, kMax),
       q100,
       {0, 0, kMax, 21'474'836'470'000'000, 0, 16'000, {1, kMax}, {1, kMax}, false, false, 0}},
      // The end of the last sample, not its start, must be a time: 429 frames of
      // 2^31 - 1 seconds end at 9.2127e18 units, 430 at 9.2342e18, past 2^63 - 1.
      {"last sample ending within int64",
       Job(16, 16, 1, kMax, 429),
       q100,
       {0, 0, 429, 21'474'836'470'000'000, 0, 16'000, {1, kMax}, {1, kMax}, true, false, 0}},
      {"last sample ending past int64",
       Job(16, 16, 1, kMax, 430),
       q100,
       {0, 0, 430, 21'474'836'470'000'000, 0, 16'000, {1, kMax}, {1, kMax}, false, false, 0}},
      {"negative width",
       Job(-1, 1080, 30, 1, 30),
       q100,
       {30, 30, 30, 333'333, 0, 16'000, {30, 1}, {30, 1}, false, false, 0}},
      {"negative height",
       Job(1920, kMin, 30, 1, 30),
       q100,
       {30, 30, 30, 333'333, 0, 16'000, {30, 1}, {30, 1}, false, false, 0}},
      {"largest frame under 2^31 bytes",
       Job(715'827'882, 1, 30, 1, 30),
       ExportSettingsRecord{},
       {30, 30, 30, 333'333, 1'976'098'523, 16'000, {30, 1}, {30, 1}, true, false, 0}},
      {"frame of 2^31 bytes",
       Job(715'827'883, 1, 30, 1, 30),
       ExportSettingsRecord{},
       {30, 30, 30, 333'333, 1'976'098'526, 16'000, {30, 1}, {30, 1}, false, false, 0}},
      {"quality bitrate of 2^32 or more",
       Job(16384, 16384, 30, 1, 30),
       ExportSettingsRecord{.VideoQuality = 100, .UseCustomFPS = true, .OutputFPS = 200},
       {30, 200, 200, 50'000, kBitrateCeiling, 16'000, {30, 1}, {200, 1}, false, true, 0}},
      {"negative quality",
       Job(1920, 1080, 30, 1, 30),
       ExportSettingsRecord{.VideoQuality = -1},
       {30, 30, 30, 333'333, 0, 16'000, {30, 1}, {30, 1}, false, false, 0}},
      {"quality 0",
       Job(1920, 1080, 30, 1, 30),
       ExportSettingsRecord{.VideoQuality = 0},
       {30, 30, 30, 333'333, 0, 16'000, {30, 1}, {30, 1}, true, false, 0}},
      {"target size NaN",
       Job(1920, 1080, 30, 1, 1800),
       ExportSettingsRecord{.UseTargetSize = true, .TargetSizeMB = std::nan("")},
       {30, 30, 1800, 333'333, 0, 16'000, {30, 1}, {30, 1}, false, false, 0}},
      {"empty budget over no whole second",
       Job(1920, 1080, 30, 1, 29),
       ExportSettingsRecord{.UseTargetSize = true, .TargetSizeMB = 0.0},
       {30, 30, 29, 333'333, 0, 16'000, {30, 1}, {30, 1}, false, false, 0}},
      {"negative audio bitrate",
       Job(1920, 1080, 30, 1, 30),
       ExportSettingsRecord{.VideoQuality = 100, .AudioBitrate = -1},
       {30, 30, 30, 333'333, 8'000'000, 0, {30, 1}, {30, 1}, false, false, 0}},
      {"largest audio bitrate",
       Job(1920, 1080, 30, 1, 30),
       ExportSettingsRecord{.VideoQuality = 100, .AudioBitrate = kMax / 125},
       {30, 30, 30, 333'333, 8'000'000, 2'147'483'625, {30, 1}, {30, 1}, true, false, 0}},
      {"audio byte rate past int32",
       Job(1920, 1080, 30, 1, 30),
       ExportSettingsRecord{.VideoQuality = 100, .AudioBitrate = kMax / 125 + 1},
       {30, 30, 30, 333'333, 8'000'000, 2'147'483'625, {30, 1}, {30, 1}, false, false, 0}},
  });
}

// The sign tests come first because std::gcd is undefined when a value's magnitude does not fit
// its type, as with the lowest int32.
bool IsReducedPositive(FrameRate rate) {
  return rate.numerator >= 1 && rate.denominator >= 1 && std::gcd(rate.numerator, rate.denominator) == 1;
}

// Whatever the job and the settings hold, the plan comes back without undefined
// behaviour (this sweep runs under the sanitizers), rates are usable divisors, and an
// encodable plan is consistent with the job.
TEST(EncodePlan, IsTotalOverExtremeInputs) {
  // Four loops over these 16 values and two switches make 262,144 plans. 46341 is the first number
  // whose square passes int32, 10'000'001 the first whole rate under one unit a frame, and kMax /
  // 3 the widest one-line frame whose bytes fit int32.
  const int32_t extremes[] = {kMin, kMin + 1, -1001, -1,    0,          1,        2,        29,
                              30,   1001,     30000, 46341, 10'000'001, kMax / 3, kMax - 1, kMax};
  const double sizes[] = {
      -std::numeric_limits<double>::infinity(), -1.0,        0.0, 1.0, 200000.0, std::numeric_limits<double>::max(),
      std::numeric_limits<double>::infinity(),  std::nan("")};
  // Counts the plans that reach the stricter checks. Without the final expectation on it, a
  // MakeEncodePlan that refused everything would pass them unseen.
  int64_t encodable = 0;
  for (const int32_t rate : extremes) {
    for (const int32_t scale : extremes) {
      for (const int32_t frameCount : extremes) {
        for (const int32_t size : extremes) {
          for (const bool custom : {false, true}) {
            for (const bool targetSize : {false, true}) {
              // The remainder keeps the sign of `size` and holds the height under 4096, so large
              // widths fall on both sides of the frame limit: 30000x1328 is 119,520,000 bytes and
              // fits, kMax by 4095 does not.
              const OutputJob job = Job(size, size % 4096, rate, scale, frameCount);
              // The settings reuse the loop values instead of adding loops, so quality moves with
              // the width and the custom rate with the scale. The cast keeps the index in range
              // for negative rates: -1 becomes 4,294,967,295, whose remainder by 8 is 7, the NaN.
              const ExportSettingsRecord settings{.VideoQuality = size,
                                                  .AudioBitrate = frameCount,
                                                  .UseTargetSize = targetSize,
                                                  .TargetSizeMB = sizes[uint32_t(rate) % std::size(sizes)],
                                                  .UseCustomFPS = custom,
                                                  .OutputFPS = scale};
              const EncodePlan plan = MakeEncodePlan(job, settings);
              // The checks down to the `continue` hold for refused plans too. They are fatal, so
              // the sweep stops at its first failure.
              ASSERT_TRUE(IsReducedPositive(plan.sourceRate));
              ASSERT_TRUE(IsReducedPositive(plan.targetRate));
              // Above 10,000,000 fps truncation alone would give 0; the plan has to hold the
              // duration at 1 even when it refuses the job.
              ASSERT_GE(plan.frameDuration, 1);
              // No source frame, no output frame: a negative count never turns positive.
              if (job.frameCount <= 0)
                ASSERT_LE(plan.outputFrameCount, 0);
              else
                ASSERT_GE(plan.outputFrameCount, 0);
              if (!plan.encodable) continue;
              ++encodable;
              ASSERT_GE(job.width, 0);
              ASSERT_GE(job.height, 0);
              // Widened before the multiplication: in 32 bits an oversized product could wrap to a
              // small value and pass.
              ASSERT_LE(int64_t{job.width} * job.height * 3, kMax);
              // The product is the end of the last sample. It is taken in the wider type because a
              // plan that broke the rule would overflow int64 in the check itself.
              ASSERT_LE(WideInt{plan.outputFrameCount} * plan.frameDuration, std::numeric_limits<int64_t>::max());
              // OutputFPS over 1 is already in lowest terms, so it can be compared member by
              // member; without a custom rate the output has to run at exactly the source's rate.
              const FrameRate expectedTarget = custom ? FrameRate{settings.OutputFPS, 1} : plan.sourceRate;
              ASSERT_EQ(plan.targetRate.numerator, expectedTarget.numerator);
              ASSERT_EQ(plan.targetRate.denominator, expectedTarget.denominator);
              const long double exactDuration =
                  1e7L * plan.targetRate.denominator / static_cast<long double>(plan.targetRate.numerator);
              // One unit covers both the truncation of whole rates and the rounding of fractional
              // ones. long double is used since 10,000,000 times a denominator near 2^31 passes
              // 2^53, the end of a double's exact integers.
              ASSERT_LE(std::fabs(static_cast<long double>(plan.frameDuration) - exactDuration), 1.0L);
              // A negative count can be encodable, as the -300 row shows, but truncating toward
              // zero would put it above the exact value, so the bounds below do not suit it.
              if (job.frameCount < 0) continue;
              // Source frames times the length of one, times the output rate: 300 * 1001 * 60 /
              // 30000 = 600.6, for which 600 is accepted.
              const long double exactFrames =
                  static_cast<long double>(job.frameCount) * plan.sourceRate.denominator * plan.targetRate.numerator /
                  (static_cast<long double>(plan.sourceRate.numerator) * plan.targetRate.denominator);
              ASSERT_LE(plan.outputFrameCount, exactFrames + 1e-6L);
              // A whole frame of slack, not just a fraction, because 123 frames at 30 fps give 122
              // where the exact count is 123. The 1e-6 above only absorbs rounding in exactFrames.
              ASSERT_GE(plan.outputFrameCount, exactFrames - 1.0L);
            }
          }
        }
      }
    }
  }
  EXPECT_GT(encodable, 0);
}

}  // namespace
