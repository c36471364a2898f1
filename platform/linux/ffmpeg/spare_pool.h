#pragma once
// Spare items (frame-sized buffers) handed back after use, so a stream reuses its
// few large buffers instead of allocating one per sample.
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace standin {

template <class T>
class SparePool {
 public:
  std::optional<T> Take() {
    std::lock_guard lock(mutex_);
    if (spares_.empty()) return std::nullopt;
    T item = std::move(spares_.back());
    spares_.pop_back();
    return item;
  }

  void Give(T item) {
    std::lock_guard lock(mutex_);
    spares_.push_back(std::move(item));
  }

 private:
  std::mutex mutex_;
  std::vector<T> spares_;
};

}  // namespace standin
