/*
 * Gives an export a name to write under beside its target and moves the finished file into place.
 * ClaimTemporaryName picks the slot and sets temporary_ and claimed_, the writer then fills that
 * file, and Publish moves it to the target once the writer is released. The destructor reads
 * claimed_ and settled_ to decide whether a file is left to delete, so those two flags carry the
 * ownership from step to step.
 */
#include "encoder/output_file.h"

#include <string_view>

#include "encoder/export_messages.h"
#include "encoder/file_holders.h"
#include "encoder/temporary_name.h"

namespace {

using Text = std::basic_string<WCHAR>;

// Puts each digit in front of those already there: 205 grows as 5, 05, 205. The test comes after
// the first digit, so 0 gives "0" and not an empty text.
Text Decimal(size_t value) {
  Text digits;
  do digits.insert(digits.begin(), WCHAR(WCHAR('0') + value % 10));
  while ((value /= 10) != 0);
  return digits;
}

bool Exists(const Text& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != FALSE;
}

bool Reusable(const SlotFile& slot) { return slot.state == SlotState::kFree || slot.state == SlotState::kEmpty; }

// A file no one holds that is an export's, finished or not: moved aside, never lost.
bool Movable(const SlotFile& slot) { return slot.state == SlotState::kKept || slot.state == SlotState::kUnplayable; }

}  // namespace

// SlotName reads target_, so target_ has to stay declared before temporary_ in the class.
OutputFile::OutputFile(const WCHAR* target) : target_(target ? target : WL_TEXT("")), temporary_(SlotName(0)) {}

OutputFile::~OutputFile() {
  // Unclaimed, the file at this name is not this export's. Settled, Publish has already tried the
  // move, and a finished file it could not move must survive.
  if (!claimed_ || settled_) return;
  try {
    // Removing a file its writer still holds would at best mark it for removal at its close.
    file_holders::FileHold hold;
    hold.Take(temporary_.c_str());
    if (!DeleteFileW(temporary_.c_str()) && Exists(temporary_)) {
      const Text note = WL_TEXT("Wavelark: the unfinished file could not be removed: ") + temporary_;
      OutputDebugStringW(note.c_str());
    }
  } catch (...) {
  }
}

Text OutputFile::SlotName(int slot) const {
  return temporary_name::SlotNameOf(std::basic_string_view<WCHAR>(target_), slot);
}

bool OutputFile::ClaimTemporaryName() {
  if (target_.empty()) return false;
  targetExisted_ = Exists(target_);
  // Slots 1 to 99 are looked at only when slot 0 cannot be used, and are added in order so that an
  // index is its slot's number.
  std::vector<SlotFile> slots{LookAtSlot(SlotName(0))};
  int ours = -1;
  if (Reusable(slots[0])) {
    ours = 0;
  } else {
    for (int n = 1; n <= temporary_name::kMostSetAside; ++n) slots.push_back(LookAtSlot(SlotName(n)));
    // Read before SetAside, which marks slot 0 free once its file has moved.
    const bool foundNow = slots[0].state == SlotState::kUnplayable;
    if (Movable(slots[0]) && SetAside(slots) > 0) ours = 0;
    for (int n = 1; ours < 0 && n < int(slots.size()); ++n)
      if (Reusable(slots[n])) ours = n;
    if (ours < 0) {
      ExplainNoFreeName();
      return false;
    }
    RemoveOlderUnplayable(slots, ours, foundNow);
  }
  temporary_ = SlotName(ours);
  claimed_ = true;
  return true;
}

int OutputFile::SetAside(std::vector<SlotFile>& slots) const {
  for (int n = 1; n < int(slots.size()); ++n) {
    if (slots[n].state != SlotState::kFree) continue;
    // Without the replace flag the move fails on a name that exists, so no file is overwritten.
    if (MoveFileExW(SlotName(0).c_str(), SlotName(n).c_str(), 0)) {
      // The list follows the disk, so RemoveOlderUnplayable finds the moved file under its new
      // number.
      slots[n] = slots[0];
      slots[0] = SlotFile{};
      return n;
    }
    // A name taken since it was looked at is passed over; anything else keeps the file where it is.
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return 0;
  }
  return 0;
}

void OutputFile::RemoveOlderUnplayable(std::vector<SlotFile>& slots, int ours, bool foundNow) const {
  // On equal times the later slot wins: with unplayable files in slots 1, 2 and 3 written at 10,
  // 30 and 30, slot 3 is kept and the second loop deletes 1 and 2.
  int newest = -1;
  for (int n = 0; n < int(slots.size()); ++n)
    if (n != ours && slots[n].state == SlotState::kUnplayable &&
        (newest < 0 || slots[n].written >= slots[newest].written))
      newest = n;
  if (newest < 0) return;
  size_t removed = 0;
  for (int n = 0; n < int(slots.size()); ++n)
    if (n != ours && n != newest && slots[n].state == SlotState::kUnplayable && DeleteFileW(SlotName(n).c_str()))
      ++removed;
  // A leftover already set aside is not announced again at every export: the message needs one
  // found in slot 0 now, or a deletion that worked.
  if (!foundNow && removed == 0) return;
  Text text = export_messages::kUnplayableKept + SlotName(newest);
  if (removed > 0)
    text += export_messages::kUnplayableRemoved + Decimal(removed) + export_messages::kUnplayableRemovedEnd;
  MessageBoxW(nullptr, text.c_str(), export_messages::kNoticeCaption, MB_OK | MB_ICONINFORMATION);
}

void OutputFile::ExplainNoFreeName() const {
  const Text text = export_messages::kNoFreeName + SlotName(0) + export_messages::kNoFreeNameEnd;
  MessageBoxW(nullptr, text.c_str(), export_messages::kErrorCaption, MB_OK | MB_ICONERROR);
}

void OutputFile::ExplainUnmadeWriter() const {
  if (temporary_name::Fits(std::basic_string_view<WCHAR>(temporary_))) return;
  const Text text = export_messages::kPathTooLong +
                    Decimal(temporary_name::Utf16Length(std::basic_string_view<WCHAR>(target_))) +
                    export_messages::kPathTooLongEnd;
  MessageBoxW(nullptr, text.c_str(), export_messages::kErrorCaption, MB_OK | MB_ICONERROR);
}

// With no sample written settled_ stays false, so the destructor still deletes the temporary file.
bool OutputFile::Publish(bool anySampleWritten) {
  // A file with no picture and no sound is no export: it takes no earlier file's place.
  if (!anySampleWritten) return true;
  file_holders::FileHold hold;
  hold.Take(temporary_.c_str());
  const DWORD replace = targetExisted_ ? MOVEFILE_REPLACE_EXISTING : 0;
  const bool moved = MoveFileExW(temporary_.c_str(), target_.c_str(), replace | MOVEFILE_WRITE_THROUGH) != FALSE;
  const DWORD error = moved ? ERROR_SUCCESS : GetLastError();
  settled_ = true;
  if (moved) return true;
  const bool appeared = !targetExisted_ && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS);
  const Text text = (appeared ? export_messages::kAppearedMeanwhile : export_messages::kNotReplaced) + temporary_;
  MessageBoxW(nullptr, text.c_str(), export_messages::kErrorCaption, MB_OK | MB_ICONERROR);
  return false;
}
