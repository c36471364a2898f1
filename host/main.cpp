// wavelark-export: the stand-in editor. Loads the plug-in, hands it one timeline through
// the table and the ABI alone, and reports what the written file holds.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "encoder/encode_plan.h"
#include "host/cli/export_options.h"
#include "host/cli/setting_assignment.h"
#include "host/cli/setting_effect.h"
#include "host/cli/settings_listing.h"
#include "host/cli/timeline_limits.h"
#include "host/input/ffmpeg_handles.h"
#include "host/input/input_streams.h"
#include "host/input/opened_source.h"
#include "host/loading/plugin_folder.h"
#include "host/loading/plugin_library.h"
#include "host/loading/plugin_loading.h"
#include "host/loading/plugin_settings_file.h"
#include "host/loading/run_folder.h"
#include "host/loading/save_path.h"
#include "host/loading/settings_lock.h"
#include "host/loading/windows_check.h"
#include "host/report/export_failure.h"
#include "host/report/export_report.h"
#include "host/report/folder_problem.h"
#include "host/report/output_target.h"
#include "host/report/overwrite_rule.h"
#include "host/report/plan_check.h"
#include "host/report/target_size_aim.h"
#include "host/report/writer_failure_report.h"
#include "host/report/writer_settings.h"
#include "host/run/held_messages.h"
#include "host/run/host_callbacks.h"
#include "host/run/progress_line.h"
#include "host/run/stop_signals.h"
#include "standin/utf16_conversion.h"
#include "standin/writer_limits.h"

namespace {

// Hands the code back so that a caller can print the reason and leave in one statement, as in
// return Fail(kExitUsage, error).
int Fail(int code, const std::string& reason) {
  std::fprintf(stderr, "wavelark-export: %s\n", reason.c_str());
  return code;
}

// An answer that did not reach standard output (a full disk, a closed pipe) is no answer.
int Answered(int code) {
  // The flush comes first because buffered text may meet the full disk only here. ferror also
  // catches a write that failed earlier; its errno may be long overwritten, so the system's reason
  // is added only when the flush itself failed.
  const bool flushed = std::fflush(stdout) == 0;
  if (flushed && std::ferror(stdout) == 0) return code;
  return Fail(kExitExportFailed, std::string("cannot write the answer to standard output") +
                                     (flushed ? "" : std::string(": ") + std::strerror(errno)));
}

int StoppedBeforeTheExport() {
  return Fail(StopExitCode(), "stopped by " + StopCause() + " before the export began; nothing was written");
}

// A timeline with sound ends in "48000 Hz 2 ch", a silent one in "no sound (silence at 48000 Hz 2
// ch)". The note is joined outside the fixed buffer, so its length does not matter.
std::string DescribeTimeline(const FrameSource& source, const SourceTimeline& t) {
  char text[256];
  std::snprintf(text, sizeof text, "%s: %dx%d at %d/%d fps, %d frames, %s%d Hz %d ch%s", source.name, t.width, t.height,
                t.rate, t.scale, t.frameCount, t.silent ? "no sound (silence at " : "", t.audioRate, t.audioChannels,
                t.silent ? ")" : "");
  return t.note.empty() ? text : text + ("; " + t.note);
}

// Loads the plug-in for a run: -1 when loaded, else the exit code, the reason said.
int LoadForTheRun(const ExportOptions& options, const std::string& pluginPath, LoadedPlugin* loaded) {
  std::string error;
  // kLoaded gives -1 because callers take any value from 0 up as an exit code to return at once. A
  // stop has its own message and code; a failure leaves the switch for the common line below.
  switch (StoreSettingsAndLoad(options, pluginPath, loaded, &error)) {
    case LoadOutcome::kLoaded:
      return -1;
    case LoadOutcome::kStopped:
      return StoppedBeforeTheExport();
    case LoadOutcome::kFailed:
      break;
  }
  return Fail(kExitUsage, error);
}

// A stored value that the settings in force leave without effect is kept, and said.
void WarnOfSettingsWithoutEffect(const ExportOptions& options, const ExportSettingsRecord& inForce) {
  // The warnings go to standard error, which keeps them out of a settings listing read from
  // standard output. Only the assignments in options.settings are examined, each against the
  // record in force after loading.
  if (options.verbosity == Verbosity::kQuiet) return;
  for (const SettingAssignment& given : options.settings)
    if (const std::string why = WhyWithoutEffect(given.key, inForce); !why.empty())
      std::fprintf(stderr, "wavelark-export: warning: %s=%s is stored but has no effect %s, the mode in force\n",
                   given.key.c_str(), given.value.c_str(), why.c_str());
}

// Goes through the same LoadForTheRun as an export, so the assignments given with the options are
// handled before the listing is made. No timeline is opened, and a quiet run prints no listing but
// still returns the load's result.
int PrintStoredSettings(const ExportOptions& options) {
  std::string pluginPath, error;
  if (!FindPluginToLoad(options.pluginPath, &pluginPath, &error)) return Fail(kExitUsage, error);
  LoadedPlugin plugin;
  if (const int code = LoadForTheRun(options, pluginPath, &plugin); code >= 0) return code;
  WarnOfSettingsWithoutEffect(options, plugin.settings);
  if (options.verbosity != Verbosity::kQuiet)
    std::fputs(ListSettings(SettingsFileBeside(pluginPath), plugin.settingsLine, plugin.settings).c_str(), stdout);
  return kExitExported;
}

// The stream list is an extra of the verbose output: when it cannot be had, the error is dropped
// and the export goes on.
void ShowInputStreams(const std::string& inputPath) {
  std::vector<std::string> streams;
  std::string error;
  if (!DescribeInputStreams(inputPath, &streams, &error)) return;
  for (const std::string& stream : streams) std::printf("stream    %s\n", stream.c_str());
}

// The line a third signal leaves while the plug-in writes: the frames so far are in the
// temporary file, which the FFmpeg personality keeps playable up to its last whole
// fragment, and which the Windows one, its index written last, leaves unplayable.
std::string LastWordsWhileWriting(const std::string& outputPath, const std::string& temporary) {
  // The text carries its own prefix and line end, since it is handed to SetLastWords and does not
  // pass through Fail.
  const std::string playable = standin::UnfinishedFilePlays(standin::CurrentWriterRules())
                                   ? ", playable up to its last whole second; "
                                   : ", which does not play (the Windows writer writes its index last); ";
  return "wavelark-export: ended at once; what was written is in " + temporary + playable + outputPath +
         " is as it was\n";
}

// Runs one export from start to finish: refuse what can be refused cheaply, open the input, settle
// the overwrite, load the plug-in, record the target's state, run, then explain or report. Most
// early returns sit before runExport, so a refusal there leaves the target alone.
int ExportTimeline(ExportOptions options) {
  std::string pluginPath, error, note;
  // The options are this function's own copy and go in by address, so the lines below work with
  // whatever the search left in them.
  if (!FindPluginForTheRun(&options, &pluginPath, &error, &note)) return Fail(kExitUsage, error);
  if (!note.empty() && options.verbosity != Verbosity::kQuiet)
    std::fprintf(stderr, "wavelark-export: %s\n", note.c_str());

  if (auto refused = SavePathRefusal(options.outputPath)) return Fail(kExitUsage, *refused);
  // From here on outputPath is the one name for the target; the lock test, the snapshots, the
  // messages and the read-back must all use it to speak of the same file.
  const std::string outputPath = SavePathFor(options.outputPath);
  // An early answer that reserves nothing: the lock is only tested. Which temporary file this
  // run's writer really gets is looked up later, in writingBegan.
  if (auto other = ExportWritingTo(outputPath))
    return Fail(kExitExportFailed, DescribeOtherExport(*other, outputPath) + "; wait for it, or choose another name");
  const FrameSource& source = options.source.inputPath.empty() ? kBuiltinSource : kFileSource;
  SourceTimeline timeline{};
  OpenedSource opened(source, options.source, &timeline, &error);
  if (opened.Handle() == nullptr) return Fail(kExitUsage, error);
  // The built-in timeline's shape was checked with the options; a file's is known now.
  if (!options.source.inputPath.empty())
    if (!WriterTakesInputTimeline(options.source.inputPath, timeline, &error)) return Fail(kExitUsage, error);
  // The input is judged before the user is asked about the output.
  const bool terminal = isatty(STDIN_FILENO) != 0 && isatty(STDERR_FILENO) != 0;
  // A terminal is needed on both standard input and standard error; standard output may be
  // redirected without changing the outcome.
  const OverwriteOutcome overwrite = DecideOverwrite(outputPath, options.overwrite, terminal);
  if (overwrite.decision != OverwriteDecision::kWrite)
    return overwrite.decision == OverwriteDecision::kStopped ? StoppedBeforeTheExport()
                                                             : Fail(kExitUsage, overwrite.reason);

  // Listening starts before the plug-in is loaded and the reasons are read after runExport, so the
  // whole run lies between the two.
  WriterFailureReport writerReport;
  writerReport.Listen();
  LoadedPlugin plugin;
  if (const int code = LoadForTheRun(options, pluginPath, &plugin); code >= 0) return code;
  // Catches a stop that arrived while the plug-in was loading or since; past this point a stop is
  // judged by the frame it fell on.
  if (StopRequested()) return StoppedBeforeTheExport();

  // BindExport receives a bare pointer into this string, which therefore has to stay alive and
  // unchanged until runExport has returned.
  const std::u16string savePath = standin::FromUtf8(outputPath);
  const bool quiet = options.verbosity == Verbosity::kQuiet;
  ProgressLine progress(quiet ? nullptr : stderr, isatty(STDERR_FILENO) != 0);
  FailedExport failed;
  failed.target = outputPath;
  // A first guess, the name without regard to other exports; writingBegan replaces it once the
  // writer's own file is known.
  failed.temporary = PartialPathFor(outputPath);
  const std::string onceReplaced =
      "wavelark-export: ended at once; the finished file had taken the place of " + outputPath + "\n";
  // The plug-in writes in the first temporary file no other export holds: which one is
  // known once its writer holds it.
  const auto writingBegan = [&] {
    // The last words name the temporary file, so they are set anew together with failed.temporary.
    // When no file is found, the earlier name and words stay in force.
    if (auto temporary = SlotThisProcessWrites(outputPath)) {
      failed.temporary = *temporary;
      SetLastWords(LastWordsWhileWriting(outputPath, failed.temporary), outputPath, onceReplaced);
    }
  };
  // The job is tied to the locals source, opened, progress and the writingBegan closure, which
  // itself refers to failed, outputPath and onceReplaced; all of them must outlive runExport.
  OutputJob job = BindExport({&source, opened.Handle(), &progress, writingBegan}, timeline, savePath.c_str());
  const EncodePlan plan = MakeEncodePlan(job, plugin.settings);
  if (!quiet) {
    std::printf("plug-in   %s\n", pluginPath.c_str());
    std::printf("settings  %s\n", plugin.settingsLine.c_str());
    // The variables are passed in the order in which POSIX lets them decide the message language:
    // LC_ALL, LC_MESSAGES, LANG.
    if (!LocaleIsJapanese(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")))
      std::printf("          %s\n", SummaryInEnglish(plugin.settings).c_str());
    if (options.verbosity == Verbosity::kVerbose && !options.source.inputPath.empty())
      ShowInputStreams(options.source.inputPath);
    std::printf("timeline  %s\n", DescribeTimeline(source, timeline).c_str());
    if (options.verbosity == Verbosity::kVerbose)
      std::printf("writer    %s\n", DescribeWriterSettings(job, plan).c_str());
    // Standard output may be buffered while standard error is not; flushing here keeps the lines
    // above ahead of the warnings and of what the run prints.
    std::fflush(stdout);
    if (!timeline.warning.empty()) std::fprintf(stderr, "wavelark-export: warning: %s\n", timeline.warning.c_str());
  }
  WarnOfSettingsWithoutEffect(options, plugin.settings);

  // These looks at the target and its temporary files have to precede runExport: afterwards they
  // are the only record of what was there, and ExplainFailedExport compares against them.
  failed.before = LookAtTarget(outputPath);
  failed.slots = LookAtSlots(outputPath);
  const std::optional<FileInTheWay> inTheWay = LookForFileInTheWay(outputPath);
  // A plan that cannot be carried out ends as a usage error, before the plug-in has been asked to
  // write.
  if (!PlanCarries(job, plugin.settings, plan, &error)) return Fail(kExitUsage, error);
  if (auto warning = PlanWarning(job, plugin.settings, plan); warning && !quiet)
    std::fprintf(stderr, "wavelark-export: warning: %s\n", warning->c_str());
  SetLastWords(LastWordsWhileWriting(outputPath, failed.temporary), outputPath, onceReplaced);
  std::optional<HeldMessages> held;
  // Only a quiet run holds messages back; End is then told whether the run failed.
  if (quiet) held.emplace();
  const bool ran = plugin.library.table->runExport(&job);
  if (held) held->End(!ran);
  // The words about an unfinished temporary file stop being true once runExport returns, so they
  // are replaced at once.
  SetLastWords("wavelark-export: ended at once; the export had ended\n");
  const int32_t total = ProgressTotal();
  const int32_t stoppedAt = StoppedAtFrame();
  // With 300 frames in all and a stop at 120 this gives 120; without a stop, 300. A negative total
  // means that no progress was asked for, and then the progress line is not finished either.
  const int32_t done = stoppedAt >= 0 ? stoppedAt : (total >= 0 ? total : 0);
  if (total >= 0) progress.Finish(done, total);
  // Asked while the source is still open, because shortfall works on the handle that Close gives
  // up.
  const std::string shortfall = source.shortfall(opened.Handle());
  // Closed before the report is read: a file's decoders are not needed for it.
  opened.Close();
  if (!shortfall.empty() && !quiet) std::fprintf(stderr, "wavelark-export: warning: %s\n", shortfall.c_str());

  failed.writingBegan = total >= 0;
  failed.writerReasons = writerReport.Reasons();
  // Comes before the result is judged, so that a file set aside is mentioned after a failed run as
  // well.
  if (inTheWay && !quiet)
    if (const auto setAside = DescribeFileSetAside(*inTheWay))
      std::fprintf(stderr, "wavelark-export: %s\n", setAside->c_str());
  if (!ran) return Fail(kExitExportFailed, ExplainFailedExport(failed));
  // No frame was handed over: the plug-in published nothing, neither over an earlier file
  // nor where there was none.
  if (stoppedAt == 0 || total < 0) {
    // stoppedAt tells three cases apart: negative for no stop, 0 for a stop before any frame,
    // above 0 for a shortened file that is kept.
    const std::string why = stoppedAt == 0 ? "stopped by " + StopCause() + " before the first frame"
                                           : "no output frame lies within the timeline at this frame rate";
    const std::string left =
        failed.before.existed ? outputPath + " is as it was" : "nothing was written to " + outputPath;
    return Fail(stoppedAt == 0 ? StopExitCode() : kExitExportFailed, why + "; nothing was exported; " + left);
  }
  // The path now names the new file, so the earlier one's details come from the snapshot taken
  // before the run.
  if (failed.before.existed) KeepEarlierMode(outputPath, failed.before.info);
  if (stoppedAt >= 0)
    std::fprintf(stderr, "wavelark-export: stopped by %s after %d of %d frames; the file is finished and kept\n",
                 StopCause().c_str(), done, total);

  ExportReport report;
  if (!ReadExportReport(outputPath, &report, &error)) {
    // finished makes the explanation say that the target is there but does not read back, and a
    // cause set here spares the search for one.
    failed.finished = true;
    failed.cause = "the written file cannot be read back: " + error;
    return Fail(kExitExportFailed, ExplainFailedExport(failed));
  }
  std::optional<TargetSizeAim> aim = AimOf(plugin.settings, job);
  // A shortened file cannot be measured against a size meant for the whole timeline; the flag
  // makes the report say so in place of a percentage.
  if (aim) aim->stopped = stoppedAt >= 0;
  if (!quiet) std::printf("\nwritten   %s", FormatExportReport(outputPath, report, aim ? &*aim : nullptr).c_str());
  // A stopped export returns the stop's code even though its file was finished and reported.
  return stoppedAt >= 0 ? StopExitCode() : kExitExported;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes first so that a signal during option parsing or loading is already met by these
  // handlers.
  InstallStopSignals();
  SilenceFfmpegLog();
  OptionsOutcome outcome = ParseExportOptions(argc, argv);
  if (!outcome.run) {
    // No run with kExitExported means that the message is itself the answer and belongs on
    // standard output; any other code marks an error in the options.
    if (outcome.exitCode == kExitExported) {
      std::fputs(outcome.message.c_str(), stdout);
      return Answered(kExitExported);
    }
    return Fail(outcome.exitCode, outcome.message + " (see --help)");
  }
  if (outcome.options.showSettings) return Answered(PrintStoredSettings(outcome.options));
  // The modes whose result is printed text pass through Answered; an export's code is returned as
  // it is. showSettings is tested earlier and wins when both are set.
  return outcome.options.checkWindows ? Answered(CheckWindows(outcome.options)) : ExportTimeline(outcome.options);
}
