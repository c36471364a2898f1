#pragma once
// The user's file at the save path, kept by the export: the writer fills a temporary
// file beside it, and only a finished export puts that file in the target's place. Every
// other way out removes the temporary file, so a failed or refused export leaves the
// target as it was.
#include <string>

#include "win32.h"

class OutputFile {
 public:
  // Names only; nothing on the disk is looked at or touched. A null target has no file.
  explicit OutputFile(const WCHAR* target);
  // Once the name was cleared for this export: removes the temporary file unless it was
  // put in place or kept for the user. Throws nothing.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The name to hand the writer.
  const WCHAR* TemporaryPath() const { return temporary_.c_str(); }

  // Before the writer is made: an earlier export's unfinished file at the temporary name
  // is its user's work, and moves to the first free `<stem>.partial-N.mp4`; an empty one
  // is left to be reused. False when it cannot be moved (another export is writing it)
  // or there is no target.
  bool ClearTemporaryName();

  // Once the writer is finished and released: replaces the target with the temporary
  // file. When no sample was written an existing target is kept instead. A replacement
  // that fails keeps the finished file where it is and tells the user so; the result is
  // then false.
  bool Publish(bool anySampleWritten);

 private:
  bool FreeTemporaryName() const;
  bool TargetExists() const;

  const std::basic_string<WCHAR> target_;
  const std::basic_string<WCHAR> temporary_;
  bool claimed_ = false;  // the temporary name is this export's
  bool settled_ = false;
};
