#pragma once
// A writer's file that outlives the writer's last Release, as a media sink that keeps a
// reference of its own keeps its file open: closed a moment later on a thread of its own
// (kOpenAfterRelease), or, while a test holds released files, only when the test lets
// them go. Until then it keeps its share mode: whoever asks for it alone is refused.
#include <chrono>
#include <memory>

#include "platform/linux/ffmpeg/url_file.h"

namespace standin {

inline constexpr std::chrono::milliseconds kOpenAfterRelease{50};

void CloseAfterRelease(std::unique_ptr<UrlFile> file);

// The test controls' hooks (platform/testing/released_file_control.h).
enum class ReleasedFileLife { kOpenAMoment, kClosedAtRelease, kHeld };
void SetReleasedFileLife(ReleasedFileLife life);
void CloseHeldReleasedFiles();
int HeldReleasedFiles();

}  // namespace standin
