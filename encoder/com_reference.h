#pragma once
// One reference to a reference-counted platform object, released when the holder goes
// out of scope, so that no way out of a function (an exception included) leaks it.
#include <utility>

template <class Interface>
class ComReference {
 public:
  ComReference() = default;
  ComReference(const ComReference&) = delete;
  ComReference& operator=(const ComReference&) = delete;
  ~ComReference() { Reset(); }

  // The out argument of a creating call; drops what the holder had.
  Interface** Out() {
    Reset();
    return &object_;
  }
  Interface* Get() const { return object_; }
  Interface* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  void Reset() {
    if (Interface* object = std::exchange(object_, nullptr)) object->Release();
  }

 private:
  Interface* object_ = nullptr;
};
