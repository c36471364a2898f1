#include "platform/linux/ffmpeg/released_files.h"

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace standin {
namespace {

struct Released {
  std::mutex mutex;
  ReleasedFileLife life = ReleasedFileLife::kOpenAMoment;
  std::vector<std::unique_ptr<UrlFile>> held;
};

// Never destroyed: a closing thread may still be asleep when the process ends.
Released& State() {
  static Released* state = new Released;
  return *state;
}

void Close(std::unique_ptr<UrlFile> file) { file.reset(); }

}  // namespace

void CloseAfterRelease(std::unique_ptr<UrlFile> file) {
  Released& state = State();
  {
    std::lock_guard lock(state.mutex);
    if (state.life == ReleasedFileLife::kHeld) {
      state.held.push_back(std::move(file));
      return;
    }
    if (state.life == ReleasedFileLife::kClosedAtRelease) {
      Close(std::move(file));
      return;
    }
  }
  UrlFile* const raw = file.release();
  try {
    std::thread([raw] {
      std::this_thread::sleep_for(kOpenAfterRelease);
      Close(std::unique_ptr<UrlFile>(raw));
    }).detach();
  } catch (...) {
    // No thread to wait on: closed now, as a writer without a lingering sink would.
    Close(std::unique_ptr<UrlFile>(raw));
  }
}

void SetReleasedFileLife(ReleasedFileLife life) {
  std::lock_guard lock(State().mutex);
  State().life = life;
}

void CloseHeldReleasedFiles() {
  std::vector<std::unique_ptr<UrlFile>> held;
  {
    std::lock_guard lock(State().mutex);
    held.swap(State().held);
  }
  for (auto& file : held) Close(std::move(file));
}

int HeldReleasedFiles() {
  std::lock_guard lock(State().mutex);
  return int(State().held.size());
}

}  // namespace standin
