/*
 * Translates the tests' choice of file life into the writer code's own enum, and passes the held
 * files' closing and count straight through.
 */
#include "platform/testing/released_file_control.h"

#include "platform/linux/ffmpeg/released_files.h"

namespace standin::testing {

void KeepReleasedWriterFiles(ReleasedFiles keep) {
  // Whatever is neither kHeld nor kClosedAtRelease falls to kOpenAMoment, the behaviour without
  // the control.
  SetReleasedFileLife(keep == ReleasedFiles::kHeld              ? ReleasedFileLife::kHeld
                      : keep == ReleasedFiles::kClosedAtRelease ? ReleasedFileLife::kClosedAtRelease
                                                                : ReleasedFileLife::kOpenAMoment);
}
void CloseReleasedWriterFiles() { CloseHeldReleasedFiles(); }
int HeldReleasedWriterFiles() { return HeldReleasedFiles(); }

}  // namespace standin::testing
