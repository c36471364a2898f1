// One GetPrivateProfileIntW on a settings file of 100 MB, as each of the dozen reads of
// an export's start does, with the plug-in's section at the top, holding the bulk, or
// at the end, or after one line of 100 MB. The key asked for is missing, so the whole
// section is read.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "standin/kernel32.h"
#include "standin/utf16_conversion.h"

namespace {

namespace fs = std::filesystem;

enum Layout { kSectionFirst, kSectionHoldsTheBulk, kSectionLast, kSectionAfterOneLongLine };

constexpr int kBulkLines = 1'000'000;  // of 101 bytes: 100 MB

std::u16string MakeFile(const fs::path& path, Layout layout) {
  std::ofstream file(path, std::ios::binary);
  const std::string bulk = "; " + std::string(98, 'x') + "\n";
  const std::string section = "[Settings]\r\nVideoQuality=50\r\n";
  if (layout != kSectionLast) file << section;
  if (layout == kSectionFirst) file << "[Notes]\r\n";
  if (layout == kSectionAfterOneLongLine) {
    for (int k = 0; k < kBulkLines; ++k) file << bulk.substr(0, bulk.size() - 1) << ' ';
    file << "\n";
  } else {
    for (int k = 0; k < kBulkLines; ++k) file << bulk;
  }
  if (layout == kSectionLast || layout == kSectionAfterOneLongLine) file << section;
  if (layout == kSectionHoldsTheBulk) file << "[Notes]\r\n";
  std::u16string windowsPath = standin::FromUtf8(path.string());
  for (char16_t& unit : windowsPath)
    if (unit == u'/') unit = u'\\';
  return windowsPath;
}

void LookUpInALargeFile(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "wavelark-profile-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return state.SkipWithError("no temporary folder");
  const std::u16string file = MakeFile(fs::path(pattern) / "Wavelark.ini", static_cast<Layout>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(GetPrivateProfileIntW(u"Settings", u"OutputFPS", 30, file.c_str()));
  fs::remove_all(pattern);
}
BENCHMARK(LookUpInALargeFile)
    ->ArgName("layout")
    ->Arg(kSectionFirst)
    ->Arg(kSectionHoldsTheBulk)
    ->Arg(kSectionLast)
    ->Arg(kSectionAfterOneLongLine)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
