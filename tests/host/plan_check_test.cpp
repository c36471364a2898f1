/*
 * Checks the two verdicts on an encode plan: PlanCarries, which can refuse it with a reason, and
 * PlanWarning, which tells what the output will lose. Each row goes through MakeEncodePlan first,
 * since both verdicts need the job, the settings and the plan made from them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/report/plan_check.h"

namespace {

OutputJob Job(int32_t width, int32_t height, int32_t rate, int32_t frames) {
  OutputJob job{};
  job.width = width;
  job.height = height;
  job.rate = rate;
  // With a scale of 1, rate is the whole number of frames per second.
  job.scale = 1;
  job.frameCount = frames;
  return job;
}

TEST(PlanCheck, RefusesWhatThePlanCannotCarryAndSaysWhatItLoses) {
  ExportSettingsRecord quality;
  ExportSettingsRecord retimed;
  retimed.UseCustomFPS = true;
  retimed.OutputFPS = 60;
  ExportSettingsRecord oncePerSecond;
  oncePerSecond.UseCustomFPS = true;
  oncePerSecond.OutputFPS = 1;
  ExportSettingsRecord lowest;
  lowest.VideoQuality = 1;
  const struct {
    OutputJob job;
    const ExportSettingsRecord* settings;
    const char* refusal;  // null: none
    const char* warning;  // null: none
  } cases[] = {
      {Job(1920, 1080, 30, 300), &quality, nullptr, nullptr},
      {Job(1920, 1080, 50000, 30), &quality, "1920x1080 at 50000 fps: the plug-in's quality asks for a video bitrate",
       nullptr},
      {Job(2, 2, 30'000'000, 30), &lowest, "2x2 at 30000000 fps over 30 frames: the plug-in cannot time it", nullptr},
      {Job(64, 64, 50000, 30), &quality, nullptr, "the plug-in writes 29 of the timeline's 30 frames"},
      {Job(64, 64, 30, 123), &quality, nullptr, "the plug-in writes 122 of the timeline's 123 frames"},
      {Job(64, 64, 30, 123), &retimed, nullptr, nullptr},
      {Job(64, 64, 30, 45), &oncePerSecond, nullptr,
       "at 1 fps the plug-in writes 1 frame, 1.000 s of the timeline's 1.500 s: the last 0.500 s of picture and "
       "sound are left out"},
  };
  // In the last row 45 frames at 30 fps last 1.5 s. At 1 fps only one whole frame fits, which
  // covers 1.0 s and leaves 0.5 s out.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.job.width) + "x" + std::to_string(c.job.height) + "@" + std::to_string(c.job.rate));
    const EncodePlan plan = MakeEncodePlan(c.job, *c.settings);
    std::string refused;
    const std::optional<std::string> refusal =
        PlanCarries(c.job, *c.settings, plan, &refused) ? std::nullopt : std::optional<std::string>(refused);
    const std::optional<std::string> warning = PlanWarning(c.job, *c.settings, plan);
    // Only the start of the text is compared, so a row may leave off its end. A null entry turns
    // into an empty prefix, which matches anything; the has_value checks are what prove that
    // nothing was said. The warning is asked for even when the plan is refused, and those rows
    // expect none.
    EXPECT_EQ(refusal.value_or("").rfind(c.refusal ? c.refusal : "", 0), 0u) << refusal.value_or("");
    EXPECT_EQ(refusal.has_value(), c.refusal != nullptr) << refusal.value_or("");
    EXPECT_EQ(warning.value_or("").rfind(c.warning ? c.warning : "", 0), 0u) << warning.value_or("");
    EXPECT_EQ(warning.has_value(), c.warning != nullptr) << warning.value_or("");
  }
}

}  // namespace
