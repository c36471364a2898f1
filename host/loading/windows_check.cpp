/*
 * Tells whether an export with the given options would pass on Windows, by two separate tests.
 * WindowsLimitLines compares the job and its encode plan with the writer rules, and
 * SetUpUnderWindows lets the plug-in try its own set-up. CheckWindows prepares both like a real
 * export: it finds the plug-in, opens the source, then stores and loads the settings. The exit
 * code reports success when both tests agree.
 */
#include "host/loading/windows_check.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "host/loading/plugin_folder.h"
#include "host/loading/plugin_library.h"
#include "host/loading/plugin_loading.h"
#include "host/run/host_callbacks.h"
#include "host/run/progress_line.h"
#include "standin/utf16_conversion.h"
#include "standin/writer_limits.h"

namespace {

const standin::WriterRules& Windows() { return standin::WindowsWriterRules(); }

// An empty refusal means the value is taken; otherwise the line joins the reason and the change
// that would help.
WindowsLimitLine Line(const std::string& what, const std::optional<std::string>& refused, const std::string& change) {
  if (!refused) return {true, what + ": Windows' encoders take it"};
  return {false, what + ": " + *refused + "; " + change};
}

// Whole kilobits, the rest dropped: 24000 bytes a second gives 192 kbps.
std::string Kbps(uint64_t bytesPerSecond) { return std::to_string(bytesPerSecond * 8 / 1000) + " kbps"; }

// The most whole frames a second the highest level allows at the job's picture size.
uint64_t MostFramesASecond(const OutputJob& job) {
  // Sides are rounded up to whole macroblocks of 16 pixels: 1920x1080 is 120 by 68, or 8160. A
  // side of 0 gives 0 macroblocks, which is caught before the division.
  const uint64_t macroblocks = uint64_t((job.width + 15) / 16) * uint64_t((job.height + 15) / 16);
  return macroblocks == 0 ? 0 : standin::MostMacroblocksPerSecond(Windows()) / macroblocks;
}

WindowsLimitLine AacBitrateLine(const OutputJob& job, const EncodePlan& plan) {
  const uint64_t channels = uint64_t(std::max(job.audioChannels, 0));
  const std::string what = "AAC " + Kbps(plan.aacBytesPerSecond);
  if (!standin::AacByteRateRefusal(plan.aacBytesPerSecond, channels, Windows()))
    return {true, what + ": Windows' encoders take it"};
  // Six channels get their own advice, because here the way out is fewer channels and not another
  // bitrate.
  if (channels == 6)
    return {false, what +
                       " with 6 channels: Windows' AAC encoder takes 576, 768, 960 or 1152 kbps with 6 channels, "
                       "more than the plug-in offers; export 2 channels (--channels 2)"};
  return {false, what + ": Windows' AAC encoder takes at most 192 kbps (96, 128, 160 or 192); set AudioBitrate=192"};
}

// Asks the plug-in to stop whenever it looks, since the trial is about the set-up and not about a
// finished video.
bool AbortAtOnce() { return true; }
void NoProgress(int32_t, int32_t) {}

// The plug-in's set-up under the Windows personality, into a folder of its own that goes
// afterwards: true when writing began.
bool SetUpUnderWindows(const PluginLibrary& plugin, const FrameSource& source, SourceHandle* handle,
                       const SourceTimeline& timeline) {
  // A folder of its own keeps the trial away from the user's output path, and whatever was written
  // goes with it.
  std::string pattern = (std::filesystem::temp_directory_path() / "wavelark-check-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return false;
  // The job is given a pointer into this string, so the string has to live until runExport
  // returns.
  const std::u16string savePath = standin::FromUtf8(pattern + "/check.mp4");
  ProgressLine progress(stderr, false);
  OutputJob job = BindExport({&source, handle, &progress}, timeline, savePath.c_str());
  // Replaced after BindExport, which returns a whole job and would otherwise overwrite them.
  job.isAbort = AbortAtOnce;
  job.showProgress = NoProgress;
  // This has to come before runExport. It changes the environment of the whole process and stays
  // set, so the trial is the last use CheckWindows makes of the plug-in.
  setenv("WAVELARK_PLATFORM", "windows", 1);
  const bool began = plugin.table->runExport(&job);
  std::error_code ignored;
  std::filesystem::remove_all(pattern, ignored);
  return began;
}

}  // namespace

std::vector<WindowsLimitLine> WindowsLimitLines(const OutputJob& job, const EncodePlan& plan) {
  // Negative values become 0 before the conversion, as -1 would turn into a huge unsigned number
  // and be reported as such.
  const uint64_t rate = uint64_t(std::max(job.audioRate, 0)), channels = uint64_t(std::max(job.audioChannels, 0));
  const uint64_t width = uint64_t(std::max(job.width, 0)), height = uint64_t(std::max(job.height, 0));
  const std::string picture = std::to_string(width) + "x" + std::to_string(height);
  const FrameRate target = plan.targetRate;
  // Each line asks about one rule by itself, so a refusal does not hide the lines after it and the
  // user sees everything to change at once.
  return {
      Line("sound at " + std::to_string(rate) + " Hz", standin::AacSampleRateRefusal(rate, Windows()),
           "the writer does not resample: use --audio-rate 48000"),
      Line("sound in " + std::to_string(channels) + (channels == 1 ? " channel" : " channels"),
           standin::AacChannelsRefusal(channels, Windows()), "use --channels 2"),
      AacBitrateLine(job, plan),
      Line("video at " + std::to_string(plan.videoBitrate) + " bit/s",
           standin::VideoBitrateRefusal(plan.videoBitrate, Windows()), "raise VideoQuality, or the picture size"),
      Line("picture " + picture, standin::FrameSizeRefusal(width, height, Windows()),
           "at most 4096x2304 (3840x2160 fits)"),
      Line("picture " + picture + " at " + std::to_string(target.numerator) + "/" + std::to_string(target.denominator) +
               " fps",
           standin::MacroblockRateRefusal(width, height, uint64_t(target.numerator), uint64_t(target.denominator),
                                          Windows()),
           "at most " + std::to_string(MostFramesASecond(job)) + " fps at this size"),
  };
}

// Options are taken by value because FindPluginForTheRun may set the defaults in them.
int CheckWindows(ExportOptions options) {
  std::string pluginPath, error, note;
  if (!FindPluginForTheRun(&options, &pluginPath, &error, &note)) {
    std::fprintf(stderr, "wavelark-export: %s\n", error.c_str());
    return kExitUsage;
  }
  if (!note.empty() && options.verbosity != Verbosity::kQuiet)
    std::fprintf(stderr, "wavelark-export: %s\n", note.c_str());
  const FrameSource& source = options.source.inputPath.empty() ? kBuiltinSource : kFileSource;
  SourceTimeline timeline{};
  // Once this gives a handle, each way out of the function has to close it.
  SourceHandle* handle = source.open(options.source, &timeline, &error);
  if (handle == nullptr) {
    std::fprintf(stderr, "wavelark-export: %s\n", error.c_str());
    return kExitUsage;
  }
  // The settings as an export would store and load them.
  LoadedPlugin plugin;
  // A check with --set values stores them for good, just as an export does.
  if (StoreSettingsAndLoad(options, pluginPath, &plugin, &error) != LoadOutcome::kLoaded) {
    source.close(handle);
    // A stop during the wait for the lock brings no reason of its own, so an empty error prints
    // nothing.
    if (!error.empty()) std::fprintf(stderr, "wavelark-export: %s\n", error.c_str());
    return kExitUsage;
  }
  ProgressLine progress(stderr, false);
  // The limits look at the job's shape only; no file is named.
  const std::u16string noSavePath;
  const OutputJob job = BindExport({&source, handle, &progress}, timeline, noSavePath.c_str());
  bool taken = true;
  std::printf("Windows' encoders and sink writer, as Microsoft documents them:\n");
  // The plan comes from the settings as loaded, so stored and per-run values count in the limits.
  for (const WindowsLimitLine& line : WindowsLimitLines(job, MakeEncodePlan(job, plugin.settings))) {
    std::printf("  %s  %s\n", line.taken ? "ok" : "no", line.text.c_str());
    taken = taken && line.taken;
  }
  // Sends the lines out before the set-up starts, so that messages it writes by another stream do
  // not come ahead of them.
  std::fflush(stdout);
  // The trial's job holds the source handle, so the source is closed after it.
  const bool began = SetUpUnderWindows(plugin.library, source, handle, timeline);
  source.close(handle);
  std::printf("the plug-in's own set-up, as on Windows: %s\n",
              began ? "Windows' encoders would accept this" : "refused, with the set-up message");
  return taken && began ? kExitExported : kExitExportFailed;
}
