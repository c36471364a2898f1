// Settings files as a user's disk may hold them: unreadable, a folder in the file's
// place, a read-only folder, megabytes of garbage, NUL bytes, a 1 MiB line, UTF-16,
// each kind of line end, sections and keys twice. Loading gives values within the
// limits; saving writes the six keys and keeps every other line, or leaves the file
// exactly as it was, and never leaves half a file, even when the process is killed.
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>

#include "platform/testing/module_path_control.h"
#include "settings/export_settings.h"
#include "settings/settings_file.h"
#include "standin/utf16_conversion.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/fresh_state_test.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/settings_record.h"
#include "win32.h"

namespace {

namespace fs = std::filesystem;
using reliability::ReadFile;
using reliability::WriteFile;

const ExportSettingsRecord kDefaults{};
// What the settings window stores before it saves.
const ExportSettingsRecord kEdited{61, 192, true, 12.5, false, 25};

ExportSettingsRecord With(std::function<void(ExportSettingsRecord&)> change) {
  ExportSettingsRecord record;
  change(record);
  return record;
}

std::string Utf16Le(const std::u16string& text) {
  std::string bytes;
  for (char16_t unit : text) bytes += char(unit & 0xFF), bytes += char(unit >> 8);
  return bytes;
}

// Deterministic bytes of every value, lines of random length among them.
std::string Garbage(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = char(random());
  return bytes;
}

std::string Lines(const char* end, std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) text += std::string(line) + end;
  return text;
}

enum class Save {
  kWritten,    // the six keys read back as saved, the kept bytes are still there
  kUntouched,  // the file (or what stands in its place) is exactly as before
};

struct HostileFile {
  const char* name;
  std::function<void(const fs::path& ini)> make;
  ExportSettingsRecord loaded;
  Save save;
  std::vector<std::string> kept;  // byte strings the saved file still holds, in order
  bool unprivileged = false;      // permissions only bind a user other than root
};

std::vector<HostileFile> Cases() {
  const std::string longLine = "Long=" + std::string(1 << 20, 'x');
  const std::string garbage = Garbage(10 << 20, 8);
  std::vector<std::string> garbageLines;
  // The garbage's lines as the profile functions see them: CR, LF and CRLF end a line.
  for (size_t start = 0, i = 0; i <= garbage.size(); ++i) {
    if (i == garbage.size() || garbage[i] == '\r' || garbage[i] == '\n') {
      if (i > start) garbageLines.push_back(garbage.substr(start, i - start));
      if (i + 1 < garbage.size() && garbage[i] == '\r' && garbage[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  const std::string plain = Lines("\n", {"[Settings]", "VideoQuality=42", "OutputFPS=24"});
  auto endings = [](const char* end) {
    return Lines(end, {"[Other]", "Keep=this line", "[Settings]", "VideoQuality=7", "AudioBitrate=320",
                       "UseCustomFPS=1", "OutputFPS=201"});
  };
  const ExportSettingsRecord fromEndings =
      With([](auto& r) { r.VideoQuality = 7, r.AudioBitrate = 320, r.UseCustomFPS = true, r.OutputFPS = 200; });
  return {
      {"Unreadable",
       [=](const fs::path& ini) { WriteFile(ini, plain), chmod(ini.c_str(), 0); },
       kDefaults,
       Save::kUntouched,
       {},
       true},
      {"AFolderInItsPlace", [](const fs::path& ini) { fs::create_directory(ini); }, kDefaults, Save::kUntouched, {}},
      {"AReadOnlyFolder",
       [=](const fs::path& ini) { WriteFile(ini, plain), chmod(ini.parent_path().c_str(), 0555); },
       With([](auto& r) { r.VideoQuality = 42, r.OutputFPS = 24; }),
       Save::kUntouched,
       {},
       true},
      {"TenMegabytesOfGarbage", [=](const fs::path& ini) { WriteFile(ini, garbage); }, kDefaults, Save::kWritten,
       garbageLines},
      {"NulBytes",
       [](const fs::path& ini) {
         static const char bytes[] =
             "[Settings]\nVideoQuality=4\0"
             "2\nOutputFPS=\0"
             "60\nTargetSizeMB=7\0"
             "5\n[Other]\nKeep=this\0line\n";
         WriteFile(ini, std::string(bytes, sizeof bytes - 1));
       },
       With([](auto& r) { r.VideoQuality = 4, r.OutputFPS = 1, r.TargetSizeMB = 7.0; }),
       Save::kWritten,
       {std::string("Keep=this\0line", 14)}},
      {"AOneMebibyteLine",
       [=](const fs::path& ini) {
         WriteFile(ini, "[Other]\n" + longLine +
                            "\n[Settings]\nVideoQuality=42\nTargetSizeMB=" + std::string(1 << 20, '9') + "\n");
       },
       With([](auto& r) { r.VideoQuality = 42, r.TargetSizeMB = kMaxTargetSizeMB; }),
       Save::kWritten,
       {longLine}},
      {"Utf16WithBom",
       [](const fs::path& ini) {
         WriteFile(ini, "\xFF\xFE" + Utf16Le(u"[Other]\r\nKeep=これも\r\n[Settings]\r\nVideoQuality=33\r\n"
                                             u"OutputFPS=48\r\nTargetSizeMB=nan\r\n"));
       },
       With([](auto& r) { r.VideoQuality = 33, r.OutputFPS = 48; }),
       Save::kWritten,
       {"\xFF\xFE", Utf16Le(u"Keep=これも")}},
      {"CrLineEnds",
       [=](const fs::path& ini) { WriteFile(ini, endings("\r")); },
       fromEndings,
       Save::kWritten,
       {"Keep=this line"}},
      {"LfLineEnds",
       [=](const fs::path& ini) { WriteFile(ini, endings("\n")); },
       fromEndings,
       Save::kWritten,
       {"Keep=this line"}},
      {"CrLfLineEnds",
       [=](const fs::path& ini) { WriteFile(ini, endings("\r\n")); },
       fromEndings,
       Save::kWritten,
       {"Keep=this line"}},
      {"DuplicateSectionsAndKeys",
       [](const fs::path& ini) {
         WriteFile(ini, Lines("\r\n", {"[Settings]", "VideoQuality=10", "videoquality=20", "[Other]", "Keep=this line",
                                       "[SETTINGS]", "VideoQuality=30", "OutputFPS=12", "TargetSizeMB=-inf"}));
       },
       // The first section of the name and its first key are the ones that count.
       With([](auto& r) { r.VideoQuality = 10; }),
       Save::kWritten,
       {"videoquality=20", "Keep=this line", "[SETTINGS]", "VideoQuality=30", "OutputFPS=12"}},
  };
}

void ExpectWithinLimits(const ExportSettingsRecord& r) {
  EXPECT_GE(r.VideoQuality, kMinVideoQuality);
  EXPECT_LE(r.VideoQuality, kMaxVideoQuality);
  EXPECT_TRUE(r.TargetSizeMB >= kMinTargetSizeMB && r.TargetSizeMB <= kMaxTargetSizeMB) << r.TargetSizeMB;
  EXPECT_GE(r.OutputFPS, kMinOutputFPS);
  EXPECT_LE(r.OutputFPS, kMaxOutputFPS);
  EXPECT_TRUE(std::any_of(std::begin(AudioBitrateChoices), std::end(AudioBitrateChoices),
                          [&](const AudioBitrateChoice& c) { return c.value == r.AudioBitrate; }));
}

std::vector<std::string> EntriesOf(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::u16string ReadKey(const fs::path& ini, const char16_t* key) {
  WCHAR value[64] = {};
  const std::u16string file = standin::FromUtf8(ini.string());
  GetPrivateProfileStringW(u"Settings", key, u"<missing>", value, 64, file.c_str());
  return value;
}

// Load, then save the edited record, and check both against the case.
void LoadAndSave(const HostileFile& c, const fs::path& folder) {
  const fs::path ini = folder / "Wavelark.ini";
  const std::string before = fs::is_regular_file(ini) ? ReadFile(ini) : std::string();
  const std::vector<std::string> entriesBefore = EntriesOf(folder);
  ExportSettings = kDefaults;
  LoadSettings();
  ExpectWithinLimits(ExportSettings);
  ExpectSettingsRecord(ExportSettings, c.loaded);
  EXPECT_EQ(EntriesOf(folder), entriesBefore) << "loading changed the folder";

  ExportSettings = kEdited;
  SaveSettings();
  EXPECT_EQ(EntriesOf(folder), entriesBefore) << "a temporary file was left, or the file made anew";
  if (c.save == Save::kUntouched) {
    if (fs::is_directory(ini))
      EXPECT_TRUE(fs::is_empty(ini));
    else
      EXPECT_TRUE(ReadFile(ini) == before) << "the file changed";
    return;
  }
  const std::string after = ReadFile(ini);
  size_t at = 0;
  for (const std::string& kept : c.kept) {
    const size_t found = after.find(kept, at);
    ASSERT_NE(found, std::string::npos) << "lost: " << kept.substr(0, 40);
    at = found + kept.size();
  }
  EXPECT_EQ(ReadKey(ini, u"VideoQuality"), u"61");
  EXPECT_EQ(ReadKey(ini, u"AudioBitrate"), u"192");
  EXPECT_EQ(ReadKey(ini, u"UseTargetSize"), u"1");
  EXPECT_EQ(ReadKey(ini, u"TargetSizeMB"), u"12.500000");
  EXPECT_EQ(ReadKey(ini, u"UseCustomFPS"), u"0");
  EXPECT_EQ(ReadKey(ini, u"OutputFPS"), u"25");
}

// Runs `body` in a child that is an ordinary user, for whom permissions bind; as an
// ordinary user already, the child just runs it.
void AsOrdinaryUser(const fs::path& folder, const std::function<void()>& body) {
  constexpr uid_t kNobody = 65534;
  if (geteuid() == 0) {
    chown(folder.parent_path().c_str(), kNobody, kNobody);
    for (const auto& entry : fs::recursive_directory_iterator(folder.parent_path()))
      lchown(entry.path().c_str(), kNobody, kNobody);
  }
  fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(2);
    body();
    fflush(nullptr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 2) << "could not become an ordinary user";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

class HostileSettingsFiles : public FreshStateTest {};

TEST_F(HostileSettingsFiles, LoadStaysWithinTheLimitsAndSaveKeepsTheRestOrNothingChanges) {
  int cases = 0;
  for (const HostileFile& c : Cases()) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    const fs::path folder = scratch.Path() / "plugin";
    fs::create_directory(folder);
    standin::testing::SetModulePath((folder / "Wavelark.so").string());
    c.make(folder / "Wavelark.ini");
    if (c.unprivileged) {
      const std::string before = ReadFile(folder / "Wavelark.ini");
      AsOrdinaryUser(folder, [&] { LoadAndSave(c, folder); });
      // Read back by the test's own user, to whom the file may be readable.
      EXPECT_TRUE(ReadFile(folder / "Wavelark.ini") == before) << "the file changed";
    } else {
      LoadAndSave(c, folder);
    }
    ++cases;
  }
  std::printf("hostile settings files: %d cases\n", cases);
}

// A save killed at any moment leaves the old file or a newer one, whole: the other
// lines all there, each key holding a value that was saved.
TEST_F(HostileSettingsFiles, ASaveKilledAtAnyMomentLeavesAWholeFile) {
  ScratchFolder scratch;
  const fs::path folder = scratch.Path() / "plugin";
  fs::create_directory(folder);
  const fs::path ini = folder / "Wavelark.ini";
  std::string others;
  for (int line = 0; line < 20000; ++line)
    others += "Line" + std::to_string(line) + "=" + std::string(40, 'v') + "\r\n";
  const std::string original = "[Other]\r\n" + others +
                               "[Settings]\r\nVideoQuality=1\r\nAudioBitrate=96\r\nUseTargetSize=1\r\n"
                               "TargetSizeMB=1\r\nUseCustomFPS=1\r\nOutputFPS=1\r\n";
  WriteFile(ini, original);
  standin::testing::SetModulePath((folder / "Wavelark.so").string());
  const int rounds = reliability::FullSweep() ? 200 : 20;
  std::mt19937 random(3);
  int leftoverTemporaries = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int32_t value = 2;; value = value % 99 + 2) {
        ExportSettings = ExportSettingsRecord{value, 96, true, double(value), true, value};
        SaveSettings();
      }
    }
    usleep(useconds_t(random() % 40000));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string now = ReadFile(ini);
    ASSERT_EQ(now.compare(0, 9 + others.size(), "[Other]\r\n" + others), 0) << "the other lines were damaged";
    ASSERT_NE(now.find("[Settings]\r\n", 9 + others.size()), std::string::npos);
    for (const char16_t* key : {u"VideoQuality", u"OutputFPS", u"TargetSizeMB"}) {
      const std::string value = standin::ToUtf8(ReadKey(ini, key));
      EXPECT_NE(value, "<missing>") << standin::ToUtf8(key);
      EXPECT_GE(std::atof(value.c_str()), 1.0) << standin::ToUtf8(key) << "=" << value;
    }
    // A process killed between creating its temporary file and renaming it cannot
    // remove it; such a file carries the dead process's number and is never read.
    for (const std::string& name : EntriesOf(folder))
      if (name != "Wavelark.ini") ++leftoverTemporaries, fs::remove(folder / name);
  }
  std::printf("killed saves: %d rounds, each left a whole file; %d temporary files left by the killed process\n",
              rounds, leftoverTemporaries);
}

}  // namespace
