#pragma once
// One stream of a sink writer from WriteSample to the MP4 file: the caller's samples
// are copied into a bounded queue, the stream's own threads convert and encode them.
#include <atomic>

#include "platform/linux/mf/mf_sample.h"

namespace standin {

class StreamPipeline {
 public:
  virtual ~StreamPipeline() = default;

  // Starts the threads, once the file's header is written.
  virtual HRESULT Start() = 0;
  // Copies the sample's bytes and queues them; waits while the queue is full. The
  // stream's first failure is returned from then on.
  virtual HRESULT Submit(const SampleContents& sample) = 0;
  // No more samples: the threads drain the queue and flush the encoder.
  virtual void Close() = 0;
  // Stops at once, dropping what is queued.
  virtual void Abort() = 0;
  // Waits for the threads; the stream's first failure, or S_OK.
  virtual HRESULT Join() = 0;
};

// The first failure of a stream, shared by its threads and its caller.
class StreamFailure {
 public:
  HRESULT Get() const { return result_.load(); }
  void Set(HRESULT result) {
    HRESULT expected = S_OK;
    result_.compare_exchange_strong(expected, result);
  }

 private:
  std::atomic<HRESULT> result_{S_OK};
};

}  // namespace standin
