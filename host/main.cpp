// wavelark-export: the stand-in editor. Loads the plug-in, hands it one timeline through
// the table and the ABI alone, and reports what the written file holds.
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "host/export_options.h"
#include "host/export_report.h"
#include "host/ffmpeg_handles.h"
#include "host/host_callbacks.h"
#include "host/plugin_folder.h"
#include "host/plugin_library.h"
#include "host/progress_line.h"
#include "host/setting_assignment.h"
#include "platform/linux/common/utf16.h"

namespace {

int Fail(int code, const std::string& reason) {
  std::fprintf(stderr, "wavelark-export: %s\n", reason.c_str());
  return code;
}

// The save path the editor would pass: absolute, so the plug-in's idea of the current
// folder does not matter.
std::string AbsoluteOutputPath(const std::string& path) {
  return std::filesystem::path(AbsolutePath(path)).lexically_normal().string();
}

bool EndsWithMp4(const std::string& path) {
  return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".mp4") == 0;
}

std::string DescribeTimeline(const FrameSource& source, const SourceTimeline& t) {
  char text[256];
  std::snprintf(text, sizeof text, "%s: %dx%d at %d/%d fps, %d frames, %d Hz %d ch", source.name, t.width,
                t.height, t.rate, t.scale, t.frameCount, t.audioRate, t.audioChannels);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  SilenceFfmpegLog();
  OptionsOutcome outcome = ParseExportOptions(argc, argv);
  if (!outcome.run) {
    if (outcome.exitCode == kExitExported) {
      std::fputs(outcome.message.c_str(), stdout);
      return kExitExported;
    }
    return Fail(outcome.exitCode, outcome.message + " (see --help)");
  }
  const ExportOptions& options = outcome.options;

  std::string pluginPath, folderError;
  if (!ChoosePluginPath(options.pluginPath, &pluginPath, &folderError)) return Fail(kExitUsage, folderError);
  if (access(pluginPath.c_str(), R_OK) != 0)
    return Fail(kExitUsage, "no plug-in at " + pluginPath + " (build the Wavelark target, or pass --plugin PATH)");
  pluginPath = AbsolutePath(pluginPath);
  // The plug-in reads its settings once, while it loads: they must be on disk before.
  WriteSettings(SettingsFileBeside(pluginPath), options.settings);

  const FrameSource& source = options.source.inputPath.empty() ? kBuiltinSource : kFileSource;
  SourceTimeline timeline{};
  std::string error;
  SourceHandle* handle = source.open(options.source, &timeline, &error);
  if (handle == nullptr) return Fail(kExitUsage, error);

  // Loaded for the rest of the process, as the editor keeps its output plug-ins.
  PluginLibrary plugin;
  if (!LoadPlugin(pluginPath, &plugin, &error)) {
    source.close(handle);
    return Fail(kExitUsage, error);
  }

  const std::string outputPath = AbsoluteOutputPath(options.outputPath);
  const std::u16string savePath = standin::FromUtf8(outputPath);
  std::printf("plug-in   %s\n", pluginPath.c_str());
  std::printf("settings  %s\n", standin::ToUtf8(plugin.table->describeSettings()).c_str());
  std::printf("timeline  %s\n", DescribeTimeline(source, timeline).c_str());
  std::fflush(stdout);

  ProgressLine progress(stderr, isatty(STDERR_FILENO) != 0);
  OutputJob job = BindExport({&source, handle, &progress}, timeline, savePath.c_str());
  StopOnInterrupt();
  const bool ran = plugin.table->runExport(&job);
  const int32_t total = ProgressTotal();
  const int32_t stoppedAt = StoppedAtFrame();
  const int32_t done = stoppedAt >= 0 ? stoppedAt : (total >= 0 ? total : 0);
  if (total >= 0) progress.Finish(done, total);
  source.close(handle);

  if (!ran) {
    std::string reason = "the plug-in could not start the export (its message, if any, is above)";
    // The sink writer picks the container by the extension and fails without a word.
    if (!EndsWithMp4(outputPath)) reason += "; the writer takes the container from the file name, so end it in .mp4";
    return Fail(kExitExportFailed, reason);
  }
  if (stoppedAt >= 0)
    std::fprintf(stderr, "wavelark-export: stopped by Ctrl-C after %d of %d frames; the file is finished and kept\n",
                 done, total);

  ExportReport report;
  if (!ReadExportReport(outputPath, &report, &error))
    return Fail(kExitExportFailed, "the written file cannot be read back: " + error);
  const double targetMegabytes = TargetSizeAsked(SettingsFileBeside(pluginPath));
  std::printf("\nwritten   %s", FormatExportReport(outputPath, report, targetMegabytes).c_str());
  return Interrupted() ? kExitInterrupted : kExitExported;
}
