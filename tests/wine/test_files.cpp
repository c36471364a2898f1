/*
 * Prepares test folders and moves whole files to and from memory. FreshFolder makes the parents,
 * then the folder itself, then clears what an earlier run left in it. Results of creating and
 * deleting are ignored, while a failed open shows in what the read and write functions return.
 */
#include "tests/wine/test_files.h"

#include <windows.h>

#include <vector>

std::wstring WindowsPath(const std::wstring& path) {
  // Only a leading slash marks a Unix path: "/work/a" becomes "Z:\work\a", and other paths come
  // back unchanged.
  if (path.empty() || path[0] != L'/') return path;
  std::wstring out = L"Z:" + path;
  for (wchar_t& c : out) {
    if (c == L'/') c = L'\\';
  }
  return out;
}

namespace {

void EmptyFolder(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> names;
  do {
    std::wstring name = entry.cFileName;
    // Without this the recursion would enter the folder itself again and its parent.
    if (name == L"." || name == L"..") continue;
    std::wstring path = folder + L"\\" + name;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // RemoveDirectoryW takes only an empty folder, so the contents go first.
      EmptyFolder(path);
      RemoveDirectoryW(path.c_str());
    } else {
      // DeleteFileW refuses a read-only file, so the attribute is cleared beforehand.
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(path.c_str());
    }
  } while (FindNextFileW(find, &entry));
  FindClose(find);
}

}  // namespace

void MakeFolders(const std::wstring& folder) {
  // The search starts past the drive's "Z:\". For "Z:\a\b" the loop makes "Z:\a" and the last call
  // "Z:\a\b"; a folder that already exists just makes its call fail.
  for (size_t at = folder.find(L'\\', 3); at != std::wstring::npos; at = folder.find(L'\\', at + 1)) {
    CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
  }
  CreateDirectoryW(folder.c_str(), nullptr);
}

std::wstring FreshFolder(const std::wstring& parent, const std::wstring& name) {
  MakeFolders(parent);
  std::wstring folder = parent + L"\\" + name;
  CreateDirectoryW(folder.c_str(), nullptr);
  EmptyFolder(folder);
  return folder;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  // A short write counts as failure too.
  return ok && written == bytes.size();
}

std::optional<std::string> ReadFileBytes(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(file);
  return bytes;
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
