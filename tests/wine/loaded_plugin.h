#pragma once
// One copy of Wavelark.dll in a folder of its own, loaded with LoadLibraryW and freed at
// the end of the scope, so that the settings file beside it belongs to one case.
#include <windows.h>

#include <string>

#include "abi/host_interface.h"

class LoadedPlugin {
 public:
  // Copies dll into folder and loads the copy; a failure is a failed check and leaves
  // table() null.
  LoadedPlugin(const std::wstring& dll, const std::wstring& folder);
  ~LoadedPlugin();
  LoadedPlugin(const LoadedPlugin&) = delete;
  LoadedPlugin& operator=(const LoadedPlugin&) = delete;

  HMODULE module() const { return module_; }
  GetOutputPluginTableFunction getTable() const { return getTable_; }
  // The table as the first call of the export returned it.
  const OutputPluginTable* table() const { return table_; }
  // Where the copy keeps its settings.
  std::wstring settingsFile() const { return folder_ + L"\\Wavelark.ini"; }
  std::wstring folder() const { return folder_; }

 private:
  std::wstring folder_;
  HMODULE module_ = nullptr;
  GetOutputPluginTableFunction getTable_ = nullptr;
  const OutputPluginTable* table_ = nullptr;
};

// The summary as a string, or "(null)" when the entry point gave none.
std::wstring Describe(const OutputPluginTable* table);
