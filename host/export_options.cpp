#include "host/export_options.h"

#include <strings.h>
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "base/wavelark_version.h"
#include "host/local_file.h"
#include "host/output_target.h"
#include "host/timeline_limits.h"

namespace {

constexpr char kDescription[] =
    "wavelark-export: the stand-in editor. It loads the Wavelark plug-in the way the editor\n"
    "loads it, hands it a timeline and lets it write one MP4 file (H.264 video, AAC sound),\n"
    "then reports what the file holds.\n\n"
    "The timeline is the built-in one (moving colour bands with the frame number on them, a\n"
    "white flash and a 1 kHz beep at the start of every second) unless --input names a file.";

constexpr char kSettingsHelp[] =
    "\nSettings (--set, kept in Wavelark.ini beside the plug-in, so they stay for later runs; the\n"
    "installed program keeps them in the user's $XDG_DATA_HOME/wavelark or ~/.local/share/wavelark):\n"
    "  VideoQuality=1..100    quality that sets the video bitrate (default 80)\n"
    "  AudioBitrate=N         AAC kbps: 96, 128, 160, 192, 256 or 320 (default 128)\n"
    "  UseTargetSize=0|1      1: the video bitrate comes from TargetSizeMB instead\n"
    "  TargetSizeMB=1..200000 wanted file size in megabytes of 1,048,576 bytes (default 100)\n"
    "  UseCustomFPS=0|1       1: the output is re-timed to OutputFPS\n"
    "  OutputFPS=1..200       output frame rate while UseCustomFPS is 1 (default 30)\n"
    "  Values are written as the plug-in keeps them; blanks around a value and a leading +\n"
    "  are allowed for every key.\n";

constexpr char kExamplesHelp[] =
    "\nExamples:\n"
    "  wavelark-export                                  10 s of 1920x1080 at 30 fps\n"
    "  wavelark-export --size 1280x720 --rate 30000/1001 --seconds 60 -o clip.mp4\n"
    "  wavelark-export --set UseTargetSize=1 --set TargetSizeMB=5\n"
    "  wavelark-export --set UseCustomFPS=1 --set OutputFPS=60\n"
    "  wavelark-export --input holiday.mkv -o holiday.mp4\n"
    "\nAn output file that is already there is replaced only after a yes to the question\n"
    "asked on a terminal, or with -y; without a terminal, or with -n, the run stops.\n"
    "\nCtrl-C, SIGTERM and SIGHUP stop the export and finish the file with the frames written\n"
    "so far; a third one ends the program at once, leaving what was written in\n"
    "NAME.partial.mp4 beside the output, playable up to its last whole second.\n"
    "\nExit status: 0 exported; 1 the export failed (one line says why and where your work\n"
    "is; the plug-in's own message, if any, is above); 2 bad options, an output file that is\n"
    "not to be replaced, or settings that cannot be stored; 130, 143, 129 stopped by Ctrl-C,\n"
    "SIGTERM, SIGHUP (the part written so far is a finished, playable file).";

OptionsOutcome Usage(std::string reason) { return {false, kExitUsage, std::move(reason), {}}; }

std::string Footer() { return kSettingsHelp + WriterLimitsHelp() + kExamplesHelp; }

bool EndsWithMp4(const std::string& path) {
  return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".mp4") == 0;
}

bool ParseCount(const std::string& text, long long low, long long high, int32_t* value) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  long long parsed = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  *value = static_cast<int32_t>(parsed);
  return true;
}

bool ParsePair(const std::string& text, char separator, std::string* first, std::string* second) {
  size_t at = text.find(separator);
  if (at == std::string::npos) return false;
  *first = text.substr(0, at);
  *second = text.substr(at + 1);
  return true;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

bool IsReadableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::string> CheckRate(const std::string& rate, int32_t* num, int32_t* den) {
  if (rate.empty()) return std::nullopt;
  std::string n = rate, d = "1";
  ParsePair(rate, '/', &n, &d);
  if (!ParseCount(n, 0, INT32_MAX, num) || !ParseCount(d, 0, INT32_MAX, den))
    return "--rate takes frames per second as N or N/D, such as 30 or 30000/1001, not \"" + rate + "\"";
  if (*den == 0 || *num < *den)
    return "--rate " + rate + ": the frame rate must be at least 1 frame per second";
  return std::nullopt;
}

std::optional<std::string> CheckBuiltinTimeline(const std::string& size, const std::string& rate,
                                                const std::string& frames, const std::string& seconds,
                                                SourceOptions* source) {
  if (!size.empty()) {
    std::string w, h;
    if (!ParsePair(size, 'x', &w, &h) || !ParseCount(w, 0, INT32_MAX, &source->width) ||
        !ParseCount(h, 0, INT32_MAX, &source->height))
      return "--size takes WIDTHxHEIGHT in pixels, such as 1280x720, not \"" + size + "\"";
    if (auto refused = PictureRefusal(source->width, source->height)) return "--size " + size + ": " + *refused;
  }
  if (auto reason = CheckRate(rate, &source->rate, &source->scale)) return reason;
  if (!frames.empty() && !ParseCount(frames, 1, INT32_MAX, &source->frameCount))
    return "--frames takes a whole number of frames above 0, not \"" + frames + "\"";
  const double fps = static_cast<double>(source->rate) / source->scale;
  if (!seconds.empty()) {
    char* end = nullptr;
    double s = std::strtod(seconds.c_str(), &end);
    double count = std::round(s * fps);
    if (*end != '\0' || !(s > 0.0) || !(count <= INT32_MAX))
      return "--seconds takes a length in seconds above 0, not \"" + seconds + "\"";
    source->frameCount = std::max(1, static_cast<int32_t>(count));
  } else if (frames.empty()) {
    source->frameCount = std::max(1, static_cast<int32_t>(std::round(10.0 * fps)));
  }
  return std::nullopt;
}

}  // namespace

OptionsOutcome ParseExportOptions(int argc, const char* const* argv) {
  CLI::App app(kDescription, "wavelark-export");
  app.footer(Footer());
  app.get_formatter()->column_width(30);

  ExportOptions options;
  std::string size, rate, frames, seconds, audioRate, channels;
  std::vector<std::string> settings;

  app.add_option("-o,--output", options.outputPath, "MP4 file to write (default: wavelark-out.mp4 here)")
      ->type_name("FILE");
  app.set_version_flag("--version", "wavelark-export " WAVELARK_VERSION_TEXT "\n", "print the version and exit");
  app.add_option("--plugin", options.pluginPath,
                 "plug-in library to load (default: Wavelark.so beside this program, or the installed one)")
      ->type_name("PATH");
  app.add_option("--input", options.source.inputPath,
                               "export this media file instead of the built-in timeline (size, rate and "
                               "length come from the file; a local file only, never a URL)")
      ->type_name("FILE");
  auto* sizeOption = app.add_option("--size", size, "built-in timeline: picture size (default 1920x1080)")
                         ->type_name("WxH");
  app.add_option("--rate", rate,
                                    "frames per second of the built-in timeline (default 30), or of an input file's "
                                    "timeline (default: the file's own)")
                         ->type_name("N[/D]");
  auto* framesOption = app.add_option("--frames", frames, "built-in timeline: length in frames")->type_name("N");
  auto* secondsOption =
      app.add_option("--seconds", seconds, "built-in timeline: length in seconds (default 10)")->type_name("S");
  app.add_option("--audio-rate", audioRate, "sound sample rate in Hz (default 48000, or the input file's own)")
      ->type_name("HZ");
  app.add_option("--channels", channels, "sound channels (default 2, or the input file's own)")->type_name("N");
  auto* setOption =
      app.add_option("--set", settings, "store a plug-in setting before loading it (repeatable, see below)")
          ->type_name("Key=Value")
          ->allow_extra_args(false);
  auto* defaultsOption = app.add_flag("--defaults", options.defaults,
                                      "export with the plug-in's default settings; Wavelark.ini is neither read "
                                      "nor changed");
  defaultsOption->excludes(setOption);
  bool overwrite = false, noOverwrite = false;
  auto* overwriteOption = app.add_flag("-y,--overwrite", overwrite, "replace an output file that is already there");
  app.add_flag("-n,--no-overwrite", noOverwrite, "never replace an output file that is already there")
      ->excludes(overwriteOption);
  app.add_flag("--check-windows", options.checkWindows,
               "write nothing: say, one line a limit, whether Windows' own encoders would take this job, then run "
               "the plug-in's set-up as Windows documents it (exit 0 when Windows would take it, 1 when not)");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    return {false, kExitExported, app.help(), {}};
  } catch (const CLI::CallForVersion& version) {
    return {false, kExitExported, version.what(), {}};
  } catch (const CLI::ParseError& e) {
    return Usage(e.what());
  }

  if (overwrite) options.overwrite = OverwriteRule::kAlways;
  if (noOverwrite) options.overwrite = OverwriteRule::kNever;
  SourceOptions& source = options.source;
  if (framesOption->count() > 0 && secondsOption->count() > 0)
    return Usage("--frames and --seconds both give the length; use one of them");
  bool shaped = sizeOption->count() + framesOption->count() + secondsOption->count() > 0;
  if (!source.inputPath.empty() && shaped)
    return Usage("--size, --frames and --seconds shape the built-in timeline; with --input the file sets them");
  if (source.inputPath.empty()) {
    if (auto reason = CheckBuiltinTimeline(size, rate, frames, seconds, &source)) return Usage(*reason);
  } else {
    if (std::string problem = LocalFileProblem(source.inputPath); !problem.empty())
      return Usage("--input " + source.inputPath + ": " + problem);
    if (auto reason = CheckRate(rate, &source.inputRate, &source.inputScale)) return Usage(*reason);
  }
  if (!audioRate.empty()) {
    if (!ParseCount(audioRate, 0, INT32_MAX, &source.audioRate))
      return Usage("--audio-rate takes a sample rate in Hz, such as 48000, not \"" + audioRate + "\"");
    if (auto refused = SampleRateRefusal(source.audioRate)) return Usage("--audio-rate " + audioRate + ": " + *refused);
  }
  if (!channels.empty()) {
    if (!ParseCount(channels, 0, INT32_MAX, &source.audioChannels))
      return Usage("--channels takes a channel count, such as 2, not \"" + channels + "\"");
    if (auto refused = ChannelsRefusal(source.audioChannels)) return Usage("--channels " + channels + ": " + *refused);
  }

  for (const std::string& text : settings) {
    SettingAssignment assignment;
    std::string reason;
    if (!ParseSettingAssignment(text, &assignment, &reason)) return Usage(reason);
    options.settings.push_back(assignment);
  }

  if (options.outputPath.empty()) return Usage("--output needs a file name");
  size_t slash = options.outputPath.rfind('/');
  std::string folder = slash == std::string::npos ? "." : options.outputPath.substr(0, slash + 1);
  if (IsDirectory(options.outputPath)) return Usage("--output " + options.outputPath + " is a folder, not a file");
  if (!IsDirectory(folder)) return Usage("--output " + options.outputPath + ": the folder " + folder + " does not exist");
  // The finished file takes the output's place, so the input would be lost. The partial
  // file (what a stopped export left) is emptied when writing begins, before it is read.
  if (!source.inputPath.empty() && SameFile(source.inputPath, options.outputPath))
    return Usage("--output " + options.outputPath + " is the input file; writing it would destroy the input");
  if (!source.inputPath.empty() && SameFile(source.inputPath, PartialPathFor(options.outputPath)))
    return Usage("--input " + source.inputPath + " is where the export to " + options.outputPath +
                 " writes first, and writing would empty it; choose another output name");
  // The writer takes the container from the name and makes MP4 only.
  if (!EndsWithMp4(options.outputPath))
    return Usage("--output " + options.outputPath + ": the writer makes MP4 files only, so the name ends in .mp4");
  if (!options.pluginPath.empty() && !IsReadableFile(options.pluginPath))
    return Usage("--plugin " + options.pluginPath + ": no such file");
  return {true, kExitExported, {}, std::move(options)};
}
