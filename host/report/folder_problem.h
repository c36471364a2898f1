#pragma once
// What the file system says stands in the way of making a new file in a folder: the
// writer's partial file, or the temporary file the profile functions rename over the
// settings file. Asked of the file system itself, since neither the ABI nor the profile
// functions carry the reason for a failure.
#include <cstdint>
#include <string>

enum class FolderProblem {
  kNone,
  kMissing,           // no such folder (any more)
  kPermissionDenied,  // this user may not add files to it
  kReadOnlyFileSystem,
  kFull,         // less room than asked for
  kNoFreeFiles,  // room left, but no file can be made: no free inodes
};

FolderProblem ProblemOf(const std::string& folder, int64_t bytesNeeded);

// The folder part of a path, "." for a bare name.
std::string FolderOf(const std::string& path);
