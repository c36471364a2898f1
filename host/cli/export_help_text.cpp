/*
 * Holds the fixed wording of the export program's help and joins it into the text below the option
 * list. ExportHelpFooter wraps the prose to kHelpWidth but adds the key table, the limits and the
 * examples as they are, so those carry their own line breaks and indents.
 */
#include "host/cli/export_help_text.h"

#include <cstdio>

#include "host/cli/help_layout.h"
#include "host/cli/setting_words.h"
#include "host/cli/timeline_limits.h"

// A const array at namespace scope is private to its source file by default; the extern
// declaration in the header is what lets other files link to this one.
const char kExportHelpDescription[] =
    "wavelark-export: the stand-in editor. It loads the Wavelark plug-in the way the editor "
    "loads it, hands it a timeline and lets it write one MP4 file (H.264 video, AAC sound), "
    "then reports what the file holds.\n\n"
    "The timeline is the built-in one (moving colour bands with the frame number on them, a "
    "white flash and a 1 kHz beep at the start of every second) unless --input names a file.";

namespace {

constexpr char kSettingsIntro[] =
    "Settings: --quality, --target-size, --fps and --audio-bitrate shape one run: each "
    "overrides what it names, and the rest comes from the stored settings (or from the "
    "plug-in's defaults with --defaults). --set stores a setting for this run and later ones in Wavelark.ini beside "
    "the "
    "plug-in (the installed program keeps it in $XDG_DATA_HOME/wavelark, by default "
    "~/.local/share/wavelark); --set with no export asked stores and prints the settings.";

// Added without wrapping, so the breaks and the two-space indent are set by hand. By this MB a
// target size of 25 means 26,214,400 bytes.
constexpr char kSettingsKeysNote[] =
    "  An MB is the plug-in's: 1,048,576 bytes. Values are written as the plug-in\n"
    "  keeps them; blanks around a value and a leading + are allowed for every key.\n";

// "  VideoQuality=1..100     quality that sets the video bitrate (default 80)", a line a key.
std::string SettingsKeysHelp() {
  std::string help;
  for (const SettingWords& words : AllSettingWords()) {
    char line[200];
    // The key and its values are padded to 22 columns: "VideoQuality=1..100" has 19 characters, so
    // three blanks fill it up and two more separate the help. A line must stay under 200 bytes
    // with its newline, since snprintf cuts what is longer and the newline would be lost first.
    // The temporary string lives until the call returns, which keeps its c_str() valid.
    std::snprintf(line, sizeof line, "  %-22s  %s\n", (std::string(words.key->name) + "=" + words.helpValue).c_str(),
                  words.help);
    help += line;
  }
  return help + kSettingsKeysNote;
}

// Each example is its command, then what it does on a line of its own 20 columns or
// more in, which the manual page made from this help keeps as one tagged paragraph.
constexpr char kExamplesHelp[] =
    "\nExamples:\n"
    "  wavelark-export\n"
    "                      10 s of 1920x1080 at 30 fps\n"
    "  wavelark-export --size hd720 --rate 29.97 --seconds 60 -o clip.mp4\n"
    "                      a minute of 1280x720 at 29.97 fps\n"
    "  wavelark-export -i holiday.mkv -o holiday.mp4 --target-size 25\n"
    "                      a file as the timeline, aimed at 25 MB\n"
    "  wavelark-export -i phone.mp4 -o small.mp4 --quality 60 --fps 30\n"
    "                      quality 60 at 30 fps, for this run only\n"
    "  wavelark-export -i talk.mkv --start 1:30 --length 20 --size hd720 -o part.mp4\n"
    "                      20 s from 1:30 on, scaled into 1280x720\n"
    "  wavelark-export --set AudioBitrate=192\n"
    "                      stores a setting for later runs\n"
    "  wavelark-export --show-settings\n"
    "                      prints the stored settings\n";

// Each entry becomes a paragraph of its own. Neighbouring literals join, so a missing comma
// between two entries would silently merge them. The stop statuses are 128 plus the signal's
// number: SIGINT 2 gives 130, SIGTERM 15 gives 143 and SIGHUP 1 gives 129, and a change to the
// program's exit codes has to be repeated here.
constexpr const char* kClosingParagraphs[] = {
    "An output file that is already there is replaced only after a yes to the question asked on a terminal, or "
    "with -y; without a terminal, or with -n, the run stops.",
    "Ctrl-C, SIGTERM and SIGHUP stop the export and finish the file with the frames written so far; a third one "
    "ends the program at once, leaving what was written in NAME.partial.mp4 beside the output, playable up to "
    "its last whole second.",
    "Exit status: 0 exported; 1 the export failed (one line says why and where your work is; the plug-in's own "
    "message, if any, is above); 2 bad options, an output file that is not to be replaced, or settings that "
    "cannot be stored; 130, 143, 129 stopped by Ctrl-C, SIGTERM, SIGHUP (the part written so far is a finished, "
    "playable file).",
};

}  // namespace

std::string ExportHelpFooter() {
  std::string footer =
      WrapWords(kSettingsIntro, kHelpWidth) + "\n" + SettingsKeysHelp() + WriterLimitsHelp() + kExamplesHelp;
  // The newline in front leaves a blank line, because the text so far already ends in one.
  for (const char* paragraph : kClosingParagraphs) footer += "\n" + WrapWords(paragraph, kHelpWidth) + "\n";
  // Drops the newline the last paragraph was given, so the footer ends without one.
  footer.pop_back();
  return footer;
}
