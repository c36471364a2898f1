#pragma once
// A thread of a sink writer: counted while it runs, joined by its owner before the
// owner goes, so no thread of a writer outlives it.
#include <functional>
#include <thread>

#include "platform/linux/media_foundation/mf_live_counts.h"

namespace standin {

class WriterThread {
 public:
  WriterThread() = default;
  WriterThread(const WriterThread&) = delete;
  WriterThread& operator=(const WriterThread&) = delete;
  ~WriterThread() { Join(); }

  // Throws std::system_error when no thread can be had.
  void Start(std::function<void()> body) {
    ++LiveCounts().writerThreads;
    try {
      thread_ = std::thread([body = std::move(body)] {
        body();
        --LiveCounts().writerThreads;
      });
    } catch (...) {
      --LiveCounts().writerThreads;
      throw;
    }
  }

  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

}  // namespace standin
