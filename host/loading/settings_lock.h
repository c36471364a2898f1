#pragma once
// Holds the plug-in folder's settings still from the first write of --set until the
// plug-in has read them at load, so that concurrent runs in one plug-in folder each
// export with their own values: an exclusive flock on the folder for a run that writes
// settings, a shared one for a run that only reads them. The profile functions replace
// the settings file by a rename, so a lock on the file itself would guard an inode that
// the first write already took away.

class SettingsLock {
 public:
  // Waits for the lock, and gives up when a stop signal comes meanwhile (stopped()).
  // A folder that cannot be opened for reading, or a file system without flock, cannot be
  // locked; the run then goes on unguarded, as nothing else it does needs either.
  SettingsLock(const char* folder, bool exclusive);
  ~SettingsLock();
  SettingsLock(const SettingsLock&) = delete;
  SettingsLock& operator=(const SettingsLock&) = delete;

  bool stopped() const { return stopped_; }
  void Release();

 private:
  int fd_ = -1;
  bool stopped_ = false;
};
