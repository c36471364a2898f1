// The export and the table it hands out, through the real loader.
#include <windows.h>

#include <cstring>
#include <vector>

#include "tests/wine/host_checks.h"
#include "tests/wine/host_suites.h"
#include "tests/wine/loaded_plugin.h"
#include "tests/wine/test_files.h"

namespace {

// The filter is a double-NUL-terminated list; its strings up to the empty one.
std::vector<std::wstring> FilterStrings(const WCHAR* filter) {
  std::vector<std::wstring> strings;
  // An empty string ends the list, and the cap of 8 bounds the walk if that end never comes. A
  // null filter gives an empty vector.
  while (filter != nullptr && *filter != L'\0' && strings.size() < 8) {
    strings.emplace_back(filter);
    // Steps over the string and its NUL: after "*.mp4", five characters, the pointer moves six.
    filter += strings.back().size() + 1;
  }
  return strings;
}

bool InModuleImage(HMODULE module, const void* address) {
  MEMORY_BASIC_INFORMATION info = {};
  // For an address inside a loaded image, AllocationBase is the image's base, which is also the
  // value of its HMODULE. Heap memory or another module's data gives a different base.
  return VirtualQuery(address, &info, sizeof info) != 0 && info.AllocationBase == module;
}

bool ReadOnly(const void* address) {
  MEMORY_BASIC_INFORMATION info = {};
  // Protect describes the page that holds the address. Executable read-only pages count as well,
  // while writable and copy-on-write pages carry other bits and fail.
  return VirtualQuery(address, &info, sizeof info) != 0 && (info.Protect & (PAGE_READONLY | PAGE_EXECUTE_READ)) != 0;
}

}  // namespace

void RunTableChecks(const SuitePaths& paths) {
  std::string before;
  {
    // This scope ends the plug-in's life before the second load below. With both alive at once,
    // the reload checks would see the library that was already loaded.
    LoadedPlugin plugin(paths.dll, FreshFolder(paths.scratch, L"table"));
    const OutputPluginTable* table = plugin.table();
    if (table == nullptr) return;

    Check(plugin.getTable()() == table && plugin.getTable()() == table, "every call returns the same address");
    Check(InModuleImage(plugin.module(), table), "the table lies in the library's image");
    Check(ReadOnly(table), "the table lies in read-only memory");

    CheckNumber(table->flags, 3, "flags");
    CheckNumber(*reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(table) + 4), 0,
                "the four bytes after flags");
    CheckText(table->name != nullptr ? table->name : L"(null)", L"Wavelark (by ぽむな/Pomuna)", "name");
    std::vector<std::wstring> filter = FilterStrings(table->filter);
    Check(filter.size() == 2, "the filter holds two strings before the empty one");
    // The size check above only reports, so this guard keeps the indexing within the vector.
    if (filter.size() == 2) {
      CheckText(filter[0], L"MP4 ファイル (*.mp4)", "filter label");
      CheckText(filter[1], L"*.mp4", "filter pattern");
    }
    Check(table->information != nullptr && table->information[0] != L'\0', "an information text");
    Check(
        table->runExport != nullptr && InModuleImage(plugin.module(), reinterpret_cast<const void*>(table->runExport)),
        "RunExport is the library's");
    Check(table->showSettings != nullptr &&
              InModuleImage(plugin.module(), reinterpret_cast<const void*>(table->showSettings)),
          "ShowSettings is the library's");
    Check(table->describeSettings != nullptr &&
              InModuleImage(plugin.module(), reinterpret_cast<const void*>(table->describeSettings)),
          "DescribeSettings is the library's");

    // The raw bytes are kept with an explicit length, because the table contains zero bytes. They
    // are compared after the summaries have been asked for, which shows whether describing writes
    // to the table.
    before.assign(reinterpret_cast<const char*>(table), sizeof *table);
    const WCHAR* first = table->describeSettings();
    // The text is copied before the second summary is requested, so the comparison holds even if
    // both calls use the same buffer.
    std::wstring firstText = first != nullptr ? first : L"(null)";
    CheckText(firstText, L"画質:80 音声:128kbps", "the first summary with no settings file");
    CheckText(Describe(table), firstText, "a second summary equals the first");
    Check(std::memcmp(table, before.data(), sizeof *table) == 0, "the table's bytes do not change");
    Check(!FileExists(plugin.settingsFile()), "loading and describing leave no settings file");
  }

  // Unloaded and loaded again, the library comes up as new.
  LoadedPlugin again(paths.dll, FreshFolder(paths.scratch, L"table-again"));
  if (again.table() == nullptr) return;
  CheckNumber(again.table()->flags, 3, "flags after a reload");
  CheckText(Describe(again.table()), L"画質:80 音声:128kbps", "the summary after a reload");
}
