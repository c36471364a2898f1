#pragma once
// The file at a writer's URL, whatever its name: the writer holds a flock on it and a
// share mode (platform/linux/common/share_mode.h), both taken before anything in it
// changes, so a second writer of the same URL fails with a sharing violation and damages
// nothing. The share mode is the personality's: the writer's alone, or shared for
// reading and deleting, when a rename or a removal of the file goes through while it is
// written (the flock is then a shared one, which still tells a host that it is written). The name itself is never
// followed when it is a symbolic link. Nothing here removes or sets aside a file the caller named: keeping the user's
// files is the caller's business.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "standin/win32_types.h"

namespace standin {

class UrlFile {
 public:
  // Opens and locks the file at `path`, making it when it is missing, shared for reading and
  // deleting when `sharedForReadAndDelete`; emptied at once when `emptyNow`, otherwise at Begin. A finished copy of it
  // that a killed writer left under its hidden finishing name goes. Fails, with a diagnostic line that says why, when
  // another writer holds it, when it cannot be made, or when the name is a folder, a
  // symbolic link, anything else but a plain file, or a file this process may not write.
  static HRESULT Open(const std::string& path, bool emptyNow, bool sharedForReadAndDelete,
                      std::unique_ptr<UrlFile>* file);
  // Unlocks. A file made here that was never begun goes again: the URL is as it was.
  ~UrlFile();
  UrlFile(const UrlFile&) = delete;
  UrlFile& operator=(const UrlFile&) = delete;

  int Descriptor() const { return fd_; }
  const std::string& Path() const { return path_; }
  // The file's folder no longer exists.
  bool FolderGone() const;
  // The name still leads to the file locked here.
  bool StillNamed() const;

  // Empties the file: from here it is this writer's.
  HRESULT Begin();
  // The file is cut back to its first `bytes`.
  void CutTo(int64_t bytes);
  // Writes a new file through `write` (into the descriptor it is given, synced by it)
  // beside this one, unnamed while it is written where the file system allows, and puts
  // it in this file's place in one rename, synced into the folder. On failure the file at
  // the URL is as it was and nothing new is left beside it.
  HRESULT Replace(const std::function<HRESULT(int fd)>& write);

 private:
  UrlFile(std::string path, int fd, bool removeUnlessBegun);

  const std::string path_;
  const std::string folder_;
  const int fd_;
  bool removeUnlessBegun_;
};

}  // namespace standin
