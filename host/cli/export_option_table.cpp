/*
 * Builds the option rows that drive the whole command line, and turns the same rows into word
 * lists for shell completion. ParseExportOptions makes the table once around its own ExportOptions
 * and GivenWords, and AddOptions registers the rows with the parser, which then writes through
 * their pointers. GatherSettings later walks the table again to turn per-run values into settings,
 * and the shapesExport marks help decide whether an export was asked for. The completion text
 * comes from the same table, so a value list added to a row reaches it without a second edit.
 */
#include "host/cli/export_option_table.h"

#include <cstring>

#include "settings/setting_keys.h"

namespace {

// Offers "Key=" rather than a bare key, because --set takes key and value as one word;
// SetSplitInTwo refuses "--set VideoQuality 70". The value itself is left for the user to type.
std::vector<std::string> SettingCompletions() {
  std::vector<std::string> keys = SettingKeyNames();
  for (std::string& key : keys) key += "=";
  return keys;
}

// Taken from AudioBitrateChoices, so the offered values follow that list. The numbers in the help
// text of --audio-bitrate are written by hand and have to be changed along with it.
std::vector<std::string> BitrateCompletions() {
  std::vector<std::string> bitrates;
  for (const AudioBitrateChoice& choice : AudioBitrateChoices) bitrates.push_back(std::to_string(choice.value));
  return bitrates;
}

}  // namespace

// The rows keep raw pointers into options and words and own neither, so both must stay alive and
// in place while the table is used for parsing and by GatherSettings. Building the table writes
// nothing to them.
std::vector<CommandOption> ExportCommandOptions(ExportOptions* options, GivenWords* words) {
  // A row's target type decides how it is parsed: bool* becomes a flag, the other two take a value
  // and need a typeName. A row with a setting must target a std::string, since GatherSettings
  // reads it with std::get<std::string*>. It also refuses two given rows that share a mode key,
  // without comparing the mode values: --quality 70 with --target-size 50 meet on
  // kUseTargetSizeKey, and the message names --quality first because table order counts, not
  // typing order. Per-run rows need no shapesExport, as a non-empty runSettings already counts as
  // an export.
  return {
      {.name = "--plugin",
       .target = &options->pluginPath,
       .typeName = "PATH",
       .group = "Program",
       .help = "plug-in library to load (default: Wavelark.so beside this program, or the installed one)"},
      {.name = "--quiet", .shortName = "-q", .target = &words->quiet, .group = "Program", .help = "print errors only"},
      {.name = "--verbose",
       .shortName = "-v",
       .target = &words->verbose,
       .group = "Program",
       .help = "also print the writer's settings and the input file's streams"},

      {.name = "--input",
       .shortName = "-i",
       .target = &options->source.inputPath,
       .typeName = "FILE",
       .group = "Input",
       .help = "export this media file instead of the built-in timeline (a local file only, never a URL); its "
               "size, rate and length are the file's unless --size, --rate, --start or --length change them",
       .shapesExport = true},
      {.name = "--start",
       .target = &words->start,
       .typeName = "TIME",
       .group = "Input",
       .help = "begin the export this far into the input file, as 90 or 1:30 (seconds, or minutes and seconds)",
       .shapesExport = true},
      {.name = "--length",
       .target = &words->length,
       .typeName = "TIME",
       .group = "Input",
       .help = "export this much of the input file (default: up to its end)",
       .shapesExport = true},

      {.name = "--output",
       .shortName = "-o",
       .target = &options->outputPath,
       .typeName = "FILE",
       .group = "Output",
       .help = "MP4 file to write (default: wavelark-out.mp4 here)",
       .shapesExport = true},
      {.name = "--overwrite",
       .shortName = "-y",
       .target = &words->overwrite,
       .group = "Output",
       .help = "replace an output file that is already there"},
      {.name = "--no-overwrite",
       .shortName = "-n",
       .target = &words->noOverwrite,
       .group = "Output",
       .help = "never replace an output file that is already there"},

      {.name = "--quality",
       .target = &words->quality,
       .typeName = "1..100",
       .group = "Settings",
       .help = "quality 1 to 100 that sets the video bitrate, for this run only",
       .setting = kVideoQualityKey.name,
       .mode = {kUseTargetSizeKey.name, "0"}},
      {.name = "--target-size",
       .target = &words->targetSize,
       .typeName = "MB",
       .group = "Settings",
       .help = "aim at a file of this size in MB of 1,048,576 bytes (the plug-in's MB); the video bitrate follows "
               "from it, for this run only",
       .setting = kTargetSizeMBKey.name,
       .mode = {kUseTargetSizeKey.name, "1"},
       .refusedHint = {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ",
                       "MB of 1,048,576 bytes, given as a bare number"}},
      {.name = "--fps",
       .target = &words->fps,
       .typeName = "1..200",
       .group = "Settings",
       .help = "re-time the output to this frame rate, for this run only",
       .setting = kOutputFPSKey.name,
       .mode = {kUseCustomFPSKey.name, "1"},
       .refusedHint = {"./", "whole frames a second; a rate such as 29.97 is the timeline's, given with --rate"}},
      {.name = "--audio-bitrate",
       .target = &words->audioBitrate,
       .typeName = "KBPS",
       .group = "Settings",
       .help = "AAC kbit/s: 96, 128, 160, 192, 256 or 320, for this run only",
       .setting = kAudioBitrateKey.name,
       .completions = BitrateCompletions()},
      {.name = "--set",
       .target = &words->settings,
       .typeName = "Key=Value",
       .group = "Settings",
       .help = "store a plug-in setting for this run and later ones (repeatable, see below)",
       .completions = SettingCompletions()},
      {.name = "--defaults",
       .target = &options->defaults,
       .group = "Settings",
       .help = "export with the plug-in's default settings; Wavelark.ini is neither read nor changed",
       .shapesExport = true},
      {.name = "--show-settings",
       .target = &options->showSettings,
       .group = "Settings",
       .help = "print the stored settings, in English and as the plug-in's summary, and exit"},

      {.name = "--size",
       .target = &words->size,
       .typeName = "WxH",
       .group = "Timeline",
       .help = "picture size, as 1280x720 or hd720: the built-in timeline's (default 1920x1080), or the box an "
               "input file's picture is scaled into, its shape kept",
       .shapesExport = true,
       .completions = {"hd480", "hd720", "hd1080", "2k", "4k", "uhd2160", "vga", "1280x720", "1920x1080", "3840x2160"}},
      {.name = "--rate",
       .target = &words->rate,
       .typeName = "RATE",
       .group = "Timeline",
       .help = "frames per second of the built-in timeline (default 30), or of an input file's timeline (default: "
               "the file's own), as 30, 29.97, 30000/1001 or ntsc",
       .shapesExport = true,
       .completions = {"24", "25", "30", "50", "60", "23.976", "29.97", "59.94", "ntsc", "pal", "film"}},
      {.name = "--frames",
       .target = &words->frames,
       .typeName = "N",
       .group = "Timeline",
       .help = "built-in timeline: length in frames",
       .shapesExport = true},
      {.name = "--seconds",
       .target = &words->seconds,
       .typeName = "S",
       .group = "Timeline",
       .help = "built-in timeline: length in seconds (default 10)",
       .shapesExport = true},
      {.name = "--audio-rate",
       .target = &words->audioRate,
       .typeName = "HZ",
       .group = "Timeline",
       .help = "sound sample rate, as 48000 or 44.1k (default 48000, or the input file's own)",
       .shapesExport = true},
      {.name = "--channels",
       .target = &words->channels,
       .typeName = "N",
       .group = "Timeline",
       .help = "sound channels (default 2, or the input file's own)",
       .shapesExport = true},
      {.name = "--check-windows",
       .target = &options->checkWindows,
       .group = "Program",
       .help = "write nothing: say, one line a limit, whether Windows' own encoders would take this job, then run "
               "the plug-in's set-up as Windows documents it (exit 0 when Windows would take it, 1 when not)"},
  };
}

// Reads only names, type names and completions, never the targets, so what the command line gave
// doesn't change the result. Options registered outside the table, such as --help and --version,
// get no line.
std::string CompletionWords(const std::vector<CommandOption>& table) {
  std::string lines;
  for (const CommandOption& option : table) {
    std::string values;
    // Each value brings its own leading space, so the name can be joined on directly: "--rate" and
    // " 24 25 30" give "--rate 24 25 30". A value containing a space would read as two.
    for (const std::string& value : option.completions) values += " " + value;
    // The null test must come first, because switches have no typeName and strcmp can't take null.
    // PATH and FILE both come out as the word FILE, which replaces any completions the row lists.
    if (option.typeName != nullptr &&
        (std::strcmp(option.typeName, "FILE") == 0 || std::strcmp(option.typeName, "PATH") == 0))
      values = " FILE";
    // Leaves out switches and free-form values such as --start or --frames, which have nothing to
    // offer.
    if (values.empty()) continue;
    // An option with two names gets a line for each, short one first: --input gives "-i FILE" and
    // then "--input FILE". Rows without a short name hold null there and give one line.
    for (const char* name : {option.shortName, option.name})
      if (name != nullptr) lines += name + values + "\n";
  }
  return lines;
}
