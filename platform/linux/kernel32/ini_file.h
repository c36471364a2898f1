#pragma once
// Reading and replacing an INI file on disk, for the stand-in's profile functions.
#include <functional>
#include <string>
#include <string_view>

namespace standin {

enum class IniFileRead {
  kRead,     // `bytes` holds the file
  kMissing,  // no such file: an empty document
  kFailed,   // there, but unreadable (a folder, no permission, an I/O error)
};

IniFileRead ReadIniFile(const std::string& path, std::string& bytes);
// Hands the file to `take` piece by piece as it is read, until `take` returns false or
// the file ends.
IniFileRead ReadIniFileInPieces(const std::string& path, const std::function<bool(std::string_view piece)>& take);

// Writes `bytes` to a new file in the same folder, flushes it to disk and renames it
// over `path`, so the file at `path` is always either the old one or the new one, whole.
// The new file keeps the old one's permissions. false when any step failed; `path` is
// then as it was, and no temporary file is left behind.
bool ReplaceIniFile(const std::string& path, const std::string& bytes);

}  // namespace standin
