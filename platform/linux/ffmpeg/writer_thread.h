#pragma once
// A thread of a sink writer: counted while it runs, joined by its owner before the
// owner goes, so no thread of a writer outlives it.
#include <atomic>
#include <functional>
#include <thread>

namespace standin {

// Threads of writers, process-wide, that have not yet ended.
std::atomic<int>& LiveWriterThreadCount();

class WriterThread {
 public:
  WriterThread() = default;
  WriterThread(const WriterThread&) = delete;
  WriterThread& operator=(const WriterThread&) = delete;
  ~WriterThread() { Join(); }

  // Throws std::system_error when no thread can be had.
  void Start(std::function<void()> body) {
    ++LiveWriterThreadCount();
    try {
      thread_ = std::thread([body = std::move(body)] {
        body();
        --LiveWriterThreadCount();
      });
    } catch (...) {
      --LiveWriterThreadCount();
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
