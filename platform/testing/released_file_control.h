#pragma once
// Test control for the writer's file after the writer's last Release (Linux only). Under
// the Windows personality the file stays open a moment after it (kOpenAfterRelease in
// platform/linux/ffmpeg/released_files.h); a test can have it closed at the Release, or
// held open until the test lets it go, to show what a caller does while it is open.
namespace standin::testing {

enum class ReleasedFiles {
  kOpenAMoment,      // as without the control
  kClosedAtRelease,  // for tests of the writer itself
  kHeld,             // until CloseReleasedWriterFiles
};
// For writers released from now on.
void KeepReleasedWriterFiles(ReleasedFiles keep);
// Closes every file held so far.
void CloseReleasedWriterFiles();
// Files held open so far (kHeld) and not yet closed.
int HeldReleasedWriterFiles();

}  // namespace standin::testing
