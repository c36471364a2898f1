/*
 * Turns the command line into options to run with, or into an exit code and a text to print. CLI11
 * sorts the words first; then come the mistakes the parser lets through, contradictory flags, the
 * setting values, and last the plug-in, the source and the output. The first problem found ends
 * the work with its reason, so the order of the checks decides which one the user reads. Settings
 * leave in two lists: runSettings from the per-run options, settings from --set.
 */
#include "host/export_options.h"

#include <CLI/CLI.hpp>
#include <iterator>
#include <map>
#include <optional>

#include "abi/wavelark_version.h"
#include "host/export_help_text.h"
#include "host/export_option_checks.h"
#include "host/help_layout.h"
#include "host/local_file.h"
#include "host/option_suggestion.h"

namespace {

// The leading false says there is nothing to run: the caller gets the exit code and text, with
// empty options.
OptionsOutcome Usage(std::string reason) { return {false, kExitUsage, std::move(reason), {}}; }

// A per-run option: the setting its value goes to, and the switch of the mode in which
// that setting acts, set with it.
struct RunSetting {
  const char* option;
  // Must be spelt as the settings file spells it, since ParseSettingValue looks it up exactly.
  const char* key;
  SettingAssignment mode;  // key empty: none
  const char* type;
  const char* help;
};

// The mode values skip ParseSettingValue and are passed on as they stand, so they must already be
// in the file's form. Options that share a switch exclude each other.
const RunSetting kRunSettings[] = {
    {"--quality", "VideoQuality", {"UseTargetSize", "0"}, "1..100", "quality 1 to 100 that sets the video bitrate"},
    {"--target-size", "TargetSizeMB", {"UseTargetSize", "1"}, "MB",
     "aim at a file of this size in MB of 1,048,576 bytes (the plug-in's MB); the video bitrate follows from it"},
    {"--fps", "OutputFPS", {"UseCustomFPS", "1"}, "1..200", "re-time the output to this frame rate"},
    {"--audio-bitrate", "AudioBitrate", {}, "KBPS", "AAC kbit/s: 96, 128, 160, 192, 256 or 320"},
};

// Why the command line is refused when the parser found a word it did not expect: the
// option named with the one it most likely meant, or a value that has no option.
std::string Unexpected(const std::string& word, const CLI::App& app) {
  // A lone "-" counts as a value, not as an option.
  if (word.size() < 2 || word[0] != '-')
    return "\"" + word + "\" belongs to no option: name the input with -i FILE and the output with -o FILE";
  // "--qualty=70" is looked up as "--qualty", one edit from "--quality"; the value would spoil the
  // distance.
  const std::string typed = word.substr(0, word.find('='));
  std::vector<std::string> known;
  // The names come from the parser itself, so a new option is suggested without a list to extend.
  // CLI11 returns them without dashes, which are put back for the message and for NearestOption's
  // length test.
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_lnames()) known.push_back("--" + name);
    for (const std::string& name : option->get_snames()) known.push_back("-" + name);
  }
  const std::string nearest = NearestOption(typed, known);
  return "unknown option " + typed + (nearest.empty() ? "" : " (did you mean " + nearest + "?)");
}

// The option at argv[i] that takes a value and was given none: the last word, or one
// followed by another option.
std::string OptionMissingItsValue(const CLI::App& app, int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    // A word with '=' carries its value with it.
    if (word.size() < 2 || word[0] != '-' || word.find('=') != std::string::npos) continue;
    const CLI::Option* option = app.get_option_no_throw(word);
    // Unknown names and flags, which expect no value, cannot lack one.
    if (option == nullptr || option->get_expected_min() == 0) continue;
    // Only a next word that is exactly an option's name counts as a missing value: "-o --quiet" is
    // reported, while "-o -5" is not.
    if (i + 1 == argc || app.get_option_no_throw(argv[i + 1]) != nullptr)
      return word + " needs a value (" + option->get_type_name() + ")";
  }
  return {};
}

// "--set VideoQuality 70": the key and the value as two words.
std::string SetSplitInTwo(int argc, const char* const* argv) {
  // Two more words must follow --set for there to be a key and a value.
  for (int i = 1; i + 2 < argc; ++i) {
    const std::string key = argv[i + 1], value = argv[i + 2];
    // A second word that begins with '-' is more likely the next option than a value.
    if (std::string(argv[i]) == "--set" && key.find('=') == std::string::npos && !value.empty() && value[0] != '-')
      return "--set takes Key=Value as one word: --set " + key + "=" + value;
  }
  return {};
}

}  // namespace

// The parser holds references to the locals below, so they must outlive the parse. The outcome is
// true only when options are returned to act on; help and version give false with the exit code of
// success.
OptionsOutcome ParseExportOptions(int argc, const char* const* argv) {
  CLI::App app(kExportHelpDescription, "wavelark-export");
  app.formatter(std::make_shared<HelpLayout>());
  app.footer(ExportHelpFooter());
  // Unknown words are collected instead of thrown as an error, so that Unexpected can name the
  // option that was probably meant.
  app.allow_extras();

  ExportOptions options;
  // These stay text through the parse; the checks after it read them and receive an empty string
  // for an option not given.
  std::string size, rate, frames, seconds, audioRate, channels;
  std::vector<std::string> settings;
  // runValues[i] belongs to kRunSettings[i]; the loops below rely on the shared index.
  std::string runValues[std::size(kRunSettings)];

  app.set_help_flag("-h,--help", "print this help and exit")->group("Program");
  app.set_version_flag("--version", "wavelark-export " WAVELARK_VERSION_TEXT "\n", "print the version and exit")
      ->group("Program");
  app.add_option("--plugin", options.pluginPath,
                 "plug-in library to load (default: Wavelark.so beside this program, or the installed one)")
      ->type_name("PATH")
      ->group("Program");
  bool quiet = false, verbose = false;
  app.add_flag("-q,--quiet", quiet, "print errors only")->group("Program");
  app.add_flag("-v,--verbose", verbose, "also print the writer's settings and the input file's streams")
      ->group("Program");

  app.add_option("-i,--input", options.source.inputPath,
                 "export this media file instead of the built-in timeline (a local file only, never a URL); its "
                 "size, rate and length are the file's unless --size, --rate, --start or --length change them")
      ->type_name("FILE")
      ->group("Input");
  std::string start, length;
  // The pointer is kept to ask count() later, which tells whether the option was given. The app
  // owns the option.
  auto* startOption = app.add_option("--start", start, "begin the export this far into the input file, as 90 or "
                                                       "1:30 (seconds, or minutes and seconds)")
                          ->type_name("TIME")
                          ->group("Input");
  auto* lengthOption =
      app.add_option("--length", length, "export this much of the input file (default: up to its end)")
          ->type_name("TIME")
          ->group("Input");

  app.add_option("-o,--output", options.outputPath, "MP4 file to write (default: wavelark-out.mp4 here)")
      ->type_name("FILE")
      ->group("Output");
  bool overwrite = false, noOverwrite = false;
  app.add_flag("-y,--overwrite", overwrite, "replace an output file that is already there")->group("Output");
  app.add_flag("-n,--no-overwrite", noOverwrite, "never replace an output file that is already there")
      ->group("Output");

  for (size_t i = 0; i < std::size(kRunSettings); ++i)
    app.add_option(kRunSettings[i].option, runValues[i], std::string(kRunSettings[i].help) + ", for this run only")
        ->type_name(kRunSettings[i].type)
        ->group("Settings");
  // With a vector behind it, the option would go on taking the words that follow;
  // allow_extra_args(false) limits each --set to one.
  app.add_option("--set", settings, "store a plug-in setting for this run and later ones (repeatable, see below)")
      ->type_name("Key=Value")
      ->allow_extra_args(false)
      ->group("Settings");
  app.add_flag("--defaults", options.defaults,
               "export with the plug-in's default settings; Wavelark.ini is neither read nor changed")
      ->group("Settings");
  app.add_flag("--show-settings", options.showSettings,
               "print the stored settings, in English and as the plug-in's summary, and exit")
      ->group("Settings");

  auto* sizeOption = app.add_option("--size", size, "picture size, as 1280x720 or hd720: the built-in timeline's "
                                                    "(default 1920x1080), or the box an input file's picture is "
                                                    "scaled into, its shape kept")
                         ->type_name("WxH")
                         ->group("Timeline");
  auto* rateOption = app.add_option("--rate", rate,
                                    "frames per second of the built-in timeline (default 30), or of an input "
                                    "file's timeline (default: the file's own), as 30, 29.97, 30000/1001 or ntsc")
                         ->type_name("RATE")
                         ->group("Timeline");
  auto* framesOption =
      app.add_option("--frames", frames, "built-in timeline: length in frames")->type_name("N")->group("Timeline");
  auto* secondsOption = app.add_option("--seconds", seconds, "built-in timeline: length in seconds (default 10)")
                            ->type_name("S")
                            ->group("Timeline");
  auto* audioRateOption =
      app.add_option("--audio-rate", audioRate,
                     "sound sample rate, as 48000 or 44.1k (default 48000, or the input file's own)")
          ->type_name("HZ")
          ->group("Timeline");
  auto* channelsOption = app.add_option("--channels", channels, "sound channels (default 2, or the input file's own)")
                             ->type_name("N")
                             ->group("Timeline");
  app.add_flag("--check-windows", options.checkWindows,
               "write nothing: say, one line a limit, whether Windows' own encoders would take this job, then "
               "run the plug-in's set-up as Windows documents it (exit 0 when Windows would take it, 1 when not)")
      ->group("Program");

  // CLI11 derives the help and version calls from ParseError, so their handlers must stand before
  // the general one.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // app.help() builds the text through HelpLayout, with the footer set above.
    return {false, kExitExported, app.help(), {}};
  } catch (const CLI::CallForVersion& version) {
    return {false, kExitExported, version.what(), {}};
  } catch (const CLI::ParseError& e) {
    // The wording that names the option and its value's type goes first; the parser's own message
    // serves for the rest.
    std::string reason = OptionMissingItsValue(app, argc, argv);
    if (reason.empty()) reason = e.what();
    return Usage(reason);
  }
  // The parser takes an option's name for the value of the option before it.
  if (std::string missing = OptionMissingItsValue(app, argc, argv); !missing.empty()) return Usage(missing);
  // Must come before the extras: in "--set VideoQuality 70" the 70 is left over, and would be
  // reported as belonging to no option.
  if (std::string split = SetSplitInTwo(argc, argv); !split.empty()) return Usage(split);
  // Only the first leftover word is reported.
  if (const std::vector<std::string> extras = app.remaining(); !extras.empty())
    return Usage(Unexpected(extras.front(), app));

  // Opposite flags are refused before they are applied, so the assignments below cannot override
  // one another. With neither flag given, the field keeps its default.
  if (overwrite && noOverwrite) return Usage("-y and -n say opposite things; use one of them");
  if (quiet && verbose) return Usage("-q and -v say opposite things; use one of them");
  if (options.defaults && !settings.empty())
    return Usage("--defaults exports without the stored settings, and --set stores one; use one of them");
  if (overwrite) options.overwrite = OverwriteRule::kAlways;
  if (noOverwrite) options.overwrite = OverwriteRule::kNever;
  if (quiet) options.verbosity = Verbosity::kQuiet;
  if (verbose) options.verbosity = Verbosity::kVerbose;

  std::map<std::string, std::string> modeChosenBy;  // a mode's switch, and the option that set it
  for (size_t i = 0; i < std::size(kRunSettings); ++i) {
    // An option that was not given has left its text empty and adds nothing.
    if (runValues[i].empty()) continue;
    const RunSetting& run = kRunSettings[i];
    SettingAssignment assignment;
    std::string reason;
    if (!ParseSettingValue(run.key, runValues[i], run.option, &assignment, &reason)) return Usage(reason);
    if (!run.mode.key.empty()) {
      // emplace leaves an existing entry alone and returns it. With --quality 70 and --target-size
      // 50, the second finds UseTargetSize taken by --quality, and the message names both. A later
      // option for the same switch would be refused even if it asked for the same mode.
      const auto [chosen, first] = modeChosenBy.emplace(run.mode.key, run.option);
      if (!first)
        return Usage(chosen->second + " and " + run.option + " choose opposite modes (" + run.mode.key +
                     "); use one of them");
      // The switch goes in ahead of its value: "--fps 24" adds UseCustomFPS=1 and then
      // OutputFPS=24.
      options.runSettings.push_back(run.mode);
    }
    options.runSettings.push_back(assignment);
  }
  // Repeated settings keep the order they were given in. One bad value refuses the whole command
  // line, as the outcome then carries no options.
  for (const std::string& text : settings) {
    SettingAssignment assignment;
    std::string reason;
    if (!ParseSettingAssignment(text, &assignment, &reason)) return Usage(reason);
    options.settings.push_back(assignment);
  }

  // Storing settings is an act of its own unless something of an export is asked too.
  const CLI::Option* exportShapes[] = {app.get_option("--input"), app.get_option("--output"), startOption,
                                       lengthOption,
                                       app.get_option("--defaults"), sizeOption, rateOption, framesOption,
                                       secondsOption, audioRateOption, channelsOption};
  // A per-run setting has a meaning only for an export, so it counts as asking for one.
  bool exportAsked = !options.runSettings.empty();
  for (const CLI::Option* shape : exportShapes) exportAsked = exportAsked || shape->count() > 0;
  if (options.showSettings && exportAsked)
    return Usage("--show-settings prints the stored settings and exits; it takes no export options");
  // "--set VideoQuality=70" alone stores the value and lists the settings; with "-o a.mp4" beside
  // it, the export goes ahead.
  if (!settings.empty() && !exportAsked) options.showSettings = true;
  // Checked before the return below, because listing the settings needs the plug-in's path too.
  if (auto reason = CheckPlugin(options.pluginPath)) return Usage(*reason);
  // A listing ends here; the source, sound and output checks below concern an export only.
  if (options.showSettings) return {true, kExitExported, {}, std::move(options)};

  SourceOptions& source = options.source;
  // The length of the built-in timeline and the cut of an input file have separate options. These
  // three tests refuse two lengths at once and an option meant for the other source, instead of
  // dropping it silently.
  if (framesOption->count() > 0 && secondsOption->count() > 0)
    return Usage("--frames and --seconds both give the length; use one of them");
  if (!source.inputPath.empty() && framesOption->count() + secondsOption->count() > 0)
    return Usage("--frames and --seconds give the built-in timeline's length; an input file's is cut with --length");
  if (source.inputPath.empty() && startOption->count() + lengthOption->count() > 0)
    return Usage("--start and --length cut an input file; the built-in timeline's length is --seconds or --frames");
  // An empty input path stands for the built-in timeline, for which size, rate and length are
  // settled together.
  if (source.inputPath.empty()) {
    if (auto reason = CheckBuiltinTimeline(size, rate, frames, seconds, &source)) return Usage(*reason);
  } else {
    // The file is looked at before the options that change it, so a wrong path is reported ahead
    // of a wrong rate or cut.
    if (std::string problem = LocalFileProblem(source.inputPath); !problem.empty())
      return Usage("--input " + source.inputPath + ": " + problem);
    // For an input file the rate goes to fields of its own, as a rate and a scale.
    if (auto reason = CheckRate(rate, &source.inputRate, &source.inputScale)) return Usage(*reason);
    if (auto reason = CheckInputCut(size, start, length, &source)) return Usage(*reason);
  }
  // Sound options apply to both kinds of source, so they are checked after the branches join.
  if (auto reason = CheckSound(audioRate, channels, &source)) return Usage(*reason);

  // The input path goes along so that the output can be judged against it; it is empty for the
  // built-in timeline.
  if (auto reason = CheckOutput(options.outputPath, source.inputPath)) return Usage(*reason);
  return {true, kExitExported, {}, std::move(options)};
}
