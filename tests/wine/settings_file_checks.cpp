// Settings files written beside a fresh copy of the DLL before it loads, read through
// Wine's kernel32 profile functions, and seen through the summary.
#include <windows.h>

#include <string>

#include "tests/wine/host_checks.h"
#include "tests/wine/host_suites.h"
#include "tests/wine/loaded_plugin.h"
#include "tests/wine/test_files.h"

namespace {

// One settings file and the summary it must lead to. The name labels the failed check, and the
// bytes go to disk exactly as written here, line ends and byte order mark included.
struct FileCase {
  const char* name;
  std::string bytes;
  const wchar_t* summary;
};

// Puts a zero byte after each character, so "[S" becomes FF FE 5B 00 53 00. That is right for
// ASCII only; any other character would need real conversion.
std::string Utf16LeWithBom(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

const std::string kSection = "[Settings]\r\n";
// The summary shows the target size only in this mode and the frame rate only with the custom-FPS
// switch on, so cases that test those two values start from these prefixes. "OutputFPS 0 alone"
// leaves the switch out and expects no FPS part.
const std::string kSizeMode = kSection + "UseTargetSize=1\r\n";
const std::string kCustomFps = kSection + "UseCustomFPS=1\r\n";

// A key that is absent shows its default: quality 80, audio 128, size 100. Numbers out of range go
// to the nearest limit, so quality 101 gives 100, while a bitrate of 100 falls back to 128. The
// wrapped integer is 4294967357 - 4294967296 = 61. The table uses the prefix strings above and
// must stay below them, as globals of one file are initialised in order.
const FileCase kCases[] = {
    // Limits and fallbacks of each key.
    {"OutputFPS 0 alone", kSection + "OutputFPS=0\r\n", L"画質:80 音声:128kbps"},
    {"OutputFPS 0 shown", kCustomFps + "OutputFPS=0\r\n", L"画質:80 音声:128kbps FPS:1"},
    {"OutputFPS 200", kCustomFps + "OutputFPS=200\r\n", L"画質:80 音声:128kbps FPS:200"},
    {"OutputFPS 201", kCustomFps + "OutputFPS=201\r\n", L"画質:80 音声:128kbps FPS:200"},
    {"VideoQuality 0", kSection + "VideoQuality=0\r\n", L"画質:1 音声:128kbps"},
    {"VideoQuality -7", kSection + "VideoQuality=-7\r\n", L"画質:1 音声:128kbps"},
    {"VideoQuality 1", kSection + "VideoQuality=1\r\n", L"画質:1 音声:128kbps"},
    {"VideoQuality 100", kSection + "VideoQuality=100\r\n", L"画質:100 音声:128kbps"},
    {"VideoQuality 101", kSection + "VideoQuality=101\r\n", L"画質:100 音声:128kbps"},
    {"AudioBitrate 320", kSection + "AudioBitrate=320\r\n", L"画質:80 音声:320kbps"},
    {"AudioBitrate 100", kSection + "AudioBitrate=100\r\n", L"画質:80 音声:128kbps"},
    {"AudioBitrate 0", kSection + "AudioBitrate=0\r\n", L"画質:80 音声:128kbps"},
    {"UseTargetSize 2", kSection + "UseTargetSize=2\r\n", L"目標:100MB 音声:128kbps"},
    {"UseTargetSize 0", kSection + "UseTargetSize=0\r\n", L"画質:80 音声:128kbps"},
    {"TargetSizeMB 0.5", kSizeMode + "TargetSizeMB=0.5\r\n", L"目標:1MB 音声:128kbps"},
    {"TargetSizeMB 250000", kSizeMode + "TargetSizeMB=250000\r\n", L"目標:200000MB 音声:128kbps"},
    {"TargetSizeMB 99.99", kSizeMode + "TargetSizeMB=99.99\r\n", L"目標:99MB 音声:128kbps"},
    {"TargetSizeMB 12.5 and letters", kSizeMode + "TargetSizeMB=12.5abc\r\n", L"目標:12MB 音声:128kbps"},
    {"TargetSizeMB no number", kSizeMode + "TargetSizeMB=abc\r\n", L"目標:1MB 音声:128kbps"},
    {"TargetSizeMB empty", kSizeMode + "TargetSizeMB=\r\n", L"目標:1MB 音声:128kbps"},
    {"TargetSizeMB nan", kSizeMode + "TargetSizeMB=nan\r\n", L"目標:100MB 音声:128kbps"},
    // 34 characters: only the first 31, "0...02", are read.
    {"TargetSizeMB past 31 characters", kSizeMode + "TargetSizeMB=0000000000000000000000000000002500\r\n",
     L"目標:2MB 音声:128kbps"},
    {"all six keys as saved",
     kSection +
         "VideoQuality=61\r\nAudioBitrate=320\r\nUseTargetSize=1\r\nTargetSizeMB=150.700000\r\nUseCustomFPS=1\r\n"
         "OutputFPS=120\r\n",
     L"目標:150MB 音声:320kbps FPS:120"},
    // The platform's INI rules, as Wine's kernel32 applies them.
    {"names in any case", "[settings]\r\nvideoquality=55\r\n", L"画質:55 音声:128kbps"},
    {"blanks around names and values", "  [ Settings ]  \r\n \t VideoQuality \t= \t55 \t\r\n", L"画質:55 音声:128kbps"},
    {"LF line ends", "[Settings]\nVideoQuality=55\nAudioBitrate=96\n", L"画質:55 音声:96kbps"},
    {"CR line ends", "[Settings]\rVideoQuality=55\rAudioBitrate=96\r", L"画質:55 音声:96kbps"},
    {"UTF-8 with BOM", "\xEF\xBB\xBF[Settings]\r\nVideoQuality=55\r\n", L"画質:55 音声:128kbps"},
    {"UTF-16LE with BOM", Utf16LeWithBom("[Settings]\r\nVideoQuality=55\r\n"), L"画質:55 音声:128kbps"},
    {"quoted value", kSection + "VideoQuality=\"55\"\r\n", L"画質:55 音声:128kbps"},
    {"first of duplicate keys", kSection + "VideoQuality=55\r\nVideoQuality=66\r\n", L"画質:55 音声:128kbps"},
    {"other sections ignored",
     "[Other]\r\nVideoQuality=10\r\n[Settings]\r\nVideoQuality=55\r\n[More]\r\nAudioBitrate=96\r\n",
     L"画質:55 音声:128kbps"},
    {"line without equals sign", kSection + "VideoQuality\r\n", L"画質:80 音声:128kbps"},
    {"integer key with empty value", kSection + "VideoQuality=\r\n", L"画質:80 音声:128kbps"},
    {"comment line", kSection + ";VideoQuality=10\r\nVideoQuality=55\r\n", L"画質:55 音声:128kbps"},
    {"no section header", "VideoQuality=55\r\n", L"画質:80 音声:128kbps"},
    {"integer with letters after", kCustomFps + "OutputFPS=12abc\r\n", L"画質:80 音声:128kbps FPS:12"},
    {"integer that is no number", kCustomFps + "OutputFPS=abc\r\n", L"画質:80 音声:128kbps FPS:1"},
    {"hexadecimal integer", kCustomFps + "OutputFPS=0x40\r\n", L"画質:80 音声:128kbps FPS:64"},
    {"integer past 32 bits keeps the low 32", kCustomFps + "OutputFPS=4294967357\r\n", L"画質:80 音声:128kbps FPS:61"},
    {"signed integer", kCustomFps + "OutputFPS=+45\r\n", L"画質:80 音声:128kbps FPS:45"},
};

}  // namespace

// Runs every row of the table in a folder of its own, then one more case in a folder with a
// Japanese name. A row that cannot be written or loaded counts as failed and the loop goes on, so
// one bad case does not hide the rest.
void RunSettingsFileChecks(const SuitePaths& paths) {
  int index = 0;
  for (const FileCase& c : kCases) {
    // The number is the row's position in the table, counted from 0, and moves on even when the
    // row is skipped. Inserting a row therefore renumbers the folders after it.
    std::wstring folder = FreshFolder(paths.scratch, L"case" + std::to_wstring(index++));
    if (!WriteFileBytes(folder + L"\\Wavelark.ini", c.bytes)) {
      Check(false, std::string(c.name) + ": write the settings file");
      continue;
    }
    {
      LoadedPlugin plugin(paths.dll, folder);
      // The constructor has already recorded the failure, so the row ends here, without the
      // comparison of the file's bytes either.
      if (plugin.table() == nullptr) continue;
      CheckText(Describe(plugin.table()), c.summary, c.name);
    }
    // Read after the inner scope has closed, so the comparison covers unloading and the summary
    // call as well as loading. A file that cannot be read becomes "(gone)", which matches no row's
    // bytes and so fails the check.
    CheckBytes(ReadFileBytes(folder + L"\\Wavelark.ini").value_or("(gone)"), c.bytes,
               std::string(c.name) + ": loading leaves the file as it was");
  }

  // A plug-in folder whose name is not ASCII: the path goes through the wide calls only.
  std::wstring folder = FreshFolder(paths.scratch, L"プラグイン 設定");
  // 55 differs from the default of 80, so a settings file that was not found through this path
  // would show as 画質:80 and fail the check.
  WriteFileBytes(folder + L"\\Wavelark.ini", kSection + "VideoQuality=55\r\n");
  LoadedPlugin plugin(paths.dll, folder);
  if (plugin.table() != nullptr) CheckText(Describe(plugin.table()), L"画質:55 音声:128kbps", "a Japanese folder name");
}
