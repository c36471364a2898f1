/*
 * Copies the DLL, loads the copy, looks up the entry point and calls it, stopping at the first
 * step that fails. Each failure is recorded as a check and leaves the table null, so callers need
 * test only that.
 */
#include "tests/wine/loaded_plugin.h"

#include "tests/wine/host_checks.h"

LoadedPlugin::LoadedPlugin(const std::wstring& dll, const std::wstring& folder) : folder_(folder) {
  std::wstring copy = folder + L"\\Wavelark.dll";
  if (!CopyFileW(dll.c_str(), copy.c_str(), FALSE)) {
    Check(false, "copy " + Utf8(dll) + " to " + Utf8(copy));
    return;
  }
  module_ = LoadLibraryW(copy.c_str());
  if (module_ == nullptr) {
    Check(false, "LoadLibraryW " + Utf8(copy) + " (error " + std::to_string(GetLastError()) + ")");
    return;
  }
  getTable_ = reinterpret_cast<GetOutputPluginTableFunction>(
      reinterpret_cast<void*>(GetProcAddress(module_, "GetOutputPluginTable")));
  if (getTable_ == nullptr) {
    Check(false, "GetProcAddress GetOutputPluginTable");
    return;
  }
  table_ = getTable_();
  if (table_ == nullptr) Check(false, "GetOutputPluginTable returns a table");
}

LoadedPlugin::~LoadedPlugin() {
  // A module whose entry point was not found is freed here too; null means the copy or the load
  // failed.
  if (module_ != nullptr) FreeLibrary(module_);
}

std::wstring Describe(const OutputPluginTable* table) {
  if (table == nullptr || table->describeSettings == nullptr) return L"(null)";
  const WCHAR* text = table->describeSettings();
  return text != nullptr ? std::wstring(text) : L"(null)";
}
