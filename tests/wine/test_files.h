#pragma once
// Files and folders of the Wine test host, in Windows path form.
#include <optional>
#include <string>

// A path given on the command line in Unix form ("/work/...") as Wine's Z: drive path.
std::wstring WindowsPath(const std::wstring& path);

// Makes the folder and every missing folder above it.
void MakeFolders(const std::wstring& folder);

// An empty folder of that name under parent (emptied if it exists); its path.
std::wstring FreshFolder(const std::wstring& parent, const std::wstring& name);

bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
// nullopt when the file does not exist or cannot be read.
std::optional<std::string> ReadFileBytes(const std::wstring& path);
bool FileExists(const std::wstring& path);
