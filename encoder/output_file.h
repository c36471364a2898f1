#pragma once
// The user's file at the save path, kept by the export: the writer fills a temporary
// file beside it (encoder/temporary_name.h), and only a finished export puts that file in
// the target's place. Every other way out removes the temporary file, so a failed or
// refused export leaves the target as it was. A file that any other open holds (another
// export's, or this export's writer's after its Release) is never moved, replaced or
// removed: whether the writer shares its file, and when Release closes it, Media
// Foundation does not document.
#include <string>
#include <vector>

#include "encoder/slot_file.h"
#include "win32.h"

class OutputFile {
 public:
  // Names only; nothing on the disk is looked at or touched. A null target has no file.
  explicit OutputFile(const WCHAR* target);
  // Once a temporary name was claimed: removes the temporary file unless it was put in
  // place or kept for the user, after the writer let go of it. Throws nothing.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The name to hand the writer.
  const WCHAR* TemporaryPath() const { return temporary_.c_str(); }

  // Before the writer is made: the first slot no other export writes in is this
  // export's. An earlier export's unfinished file in the first slot is its user's work
  // and moves to the first free slot (an empty one is reused); of those that do not play,
  // only the newest is kept, and a message says where. What is not a plain file stays
  // where it is. False when there is no target, or when every slot is taken, which a
  // message says.
  bool ClaimTemporaryName();
  // The claimed name was taken by a writer made there after it was looked at (another
  // export's): it is not this export's, and the next claim looks at every slot again.
  void PassOver() { claimed_ = false; }
  // The writer could not be made: a temporary name longer than Windows takes is the
  // likely reason, and a message names the target's length.
  void ExplainUnmadeWriter() const;

  // Once the writer is finished and released: replaces the target with the temporary
  // file, held by this export from the moment the writer lets go of it. A target that
  // was not there when the name was claimed is made, never replaced: a file that appeared
  // meanwhile is kept. When no sample was written nothing is published: an existing
  // target is kept, and none is made. A replacement that fails keeps the finished file
  // where it is and tells the user so; the result is then false.
  bool Publish(bool anySampleWritten);

 private:
  std::basic_string<WCHAR> SlotName(int slot) const;
  // Moves the first slot's file to the first free slot; its index, or 0 when it cannot.
  int SetAside(std::vector<SlotFile>& slots) const;
  void RemoveOlderUnplayable(std::vector<SlotFile>& slots, int ours, bool foundNow) const;
  void ExplainNoFreeName() const;

  const std::basic_string<WCHAR> target_;
  std::basic_string<WCHAR> temporary_;
  bool claimed_ = false;        // the temporary name is this export's
  bool targetExisted_ = false;  // when the name was claimed
  bool settled_ = false;
};
