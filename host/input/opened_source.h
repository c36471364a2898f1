#pragma once
// An open frame source, closed when it goes out of scope or when Close is called first.
#include <string>

#include "host/input/frame_source.h"

class OpenedSource {
 public:
  // Opens source; Handle() is null, and the reason in *error, when it cannot be opened.
  OpenedSource(const FrameSource& source, const SourceOptions& options, SourceTimeline* timeline, std::string* error)
      : source_(source), handle_(source.open(options, timeline, error)) {}
  OpenedSource(const OpenedSource&) = delete;
  OpenedSource& operator=(const OpenedSource&) = delete;
  ~OpenedSource() { Close(); }

  const FrameSource& Source() const { return source_; }
  SourceHandle* Handle() const { return handle_; }

  void Close() {
    if (handle_ != nullptr) source_.close(handle_);
    handle_ = nullptr;
  }

 private:
  const FrameSource& source_;
  SourceHandle* handle_;
};
