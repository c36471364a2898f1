#pragma once
// Where an export writes while it runs: not the target, which an export that does not
// finish must never touch, but a file beside it, `clip.mp4` written as
// `clip.partial.mp4` (a name not ending in ".mp4" gets ".partial.mp4" added). The
// writer holds an exclusive lock on it (flock, taken before anything in it changes), so
// a second writer of the same target fails to open it and damages nothing. Only
// Publish puts a finished file in the target's place.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "standin/win32_types.h"

namespace standin {

std::string PartialPathOf(const std::string& target);

class PartialFile {
 public:
  // Opens and locks the partial file; nothing in it changes yet. Fails, with a
  // diagnostic line that says why, when another writer holds it, when it cannot be made,
  // or when the target is a folder or a file this process may not replace.
  static HRESULT Open(const std::string& target, std::unique_ptr<PartialFile>* file);
  // Unlocks. The file is removed unless it was kept, or was there before this writer and
  // Begin never ran (a refused export leaves an earlier export's partial file as it was).
  ~PartialFile();
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  int Descriptor() const { return fd_; }
  const std::string& Path() const { return path_; }
  const std::string& Target() const { return target_; }
  // The target's folder no longer exists.
  bool FolderGone() const;
  // The partial file's name still leads to the file locked here.
  bool StillNamed() const;

  // Empties the file: from here it is this export's. A partial file an earlier export
  // left (there before this writer, not empty) is the user's work: it is kept under the
  // first free name `clip.partial-N.mp4` and this export starts a file of its own.
  HRESULT Begin();
  // The file stays, cut back to its first `bytes`.
  void Keep(int64_t bytes);
  // Writes the finished file through `write` (into the descriptor it is given, synced
  // by it) beside the target, puts it in the target's place in one rename, and removes
  // the partial file. On failure the target and the partial file are as they were.
  HRESULT Publish(const std::function<HRESULT(int fd)>& write);

 private:
  PartialFile(std::string target, int fd, bool madeHere);
  HRESULT SetAsideEarlierWork();

  const std::string target_;
  const std::string path_;
  const std::string finishingPath_;  // the finished file's name for the moment before its rename
  const std::string folder_;
  const int fd_;
  const bool madeHere_;
  bool begun_ = false;
  bool kept_ = false;
  bool published_ = false;
};

}  // namespace standin
