#pragma once
// One stream of a sink writer from WriteSample to the MP4 file: the caller's samples
// are copied into a bounded queue, the stream's own threads convert and encode them.
#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/linux/ffmpeg/sample_bytes.h"
#include "platform/linux/ffmpeg/writer_thread.h"
#include "standin/mf_results.h"

namespace standin {

// Whether Submit waits while the stream's short queue is full, holding the caller back
// to the encoder's pace, or queues without bound and returns at once.
enum class Throttle { kShortQueue, kNone };

// What a stream has been given and what became of it. A sample is encoded once the
// encoder has taken it (it may give its packets out some frames later); a packet is
// processed once it is in the file. Times in 100-ns units, the last of each, 0 before any.
struct StreamStatistics {
  uint64_t samplesReceived = 0;
  uint64_t samplesEncoded = 0;
  uint64_t packetsProcessed = 0;
  int64_t lastTimeReceived = 0;
  int64_t lastTimeEncoded = 0;
  int64_t lastTimeProcessed = 0;
  uint64_t bytesQueued = 0;  // of the samples received and not yet encoded
  uint64_t bytesProcessed = 0;
};

// The counts behind StreamStatistics, kept by a stream's threads and read by any.
class StreamCounters {
 public:
  void Received(int64_t time, uint64_t bytes) {
    lastReceived_ = time;
    bytesQueued_ += bytes;
    ++received_;
  }
  void Encoded(int64_t time, uint64_t bytes) {
    lastEncoded_ = time;
    bytesQueued_ -= bytes;
    ++encoded_;
  }
  void Processed(int64_t time, uint64_t bytes) {
    lastProcessed_ = time;
    bytesProcessed_ += bytes;
    ++processed_;
  }
  StreamStatistics Get() const {
    return {received_.load(),    encoded_.load(),       processed_.load(),   lastReceived_.load(),
            lastEncoded_.load(), lastProcessed_.load(), bytesQueued_.load(), bytesProcessed_.load()};
  }

 private:
  std::atomic<uint64_t> received_{0}, encoded_{0}, processed_{0};
  std::atomic<int64_t> lastReceived_{0}, lastEncoded_{0}, lastProcessed_{0};
  std::atomic<uint64_t> bytesQueued_{0}, bytesProcessed_{0};
};

class StreamPipeline {
 public:
  virtual ~StreamPipeline() = default;

  // Starts the threads, once the file's header is written.
  virtual HRESULT Start() = 0;
  // Copies the sample's bytes and queues them; waits while the queue is full, when it
  // has a bound. The stream's first failure is returned from then on.
  virtual HRESULT Submit(const SampleBytes& sample) = 0;
  virtual StreamStatistics Statistics() const = 0;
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

// A thread of a stream and the body it runs.
struct StreamThread {
  WriterThread* thread;
  std::function<void()> body;
};

// What the audio and the video stream share: the first failure, the counts, and the
// start of their threads, whose bodies nothing may leave.
class ThreadedStream : public StreamPipeline {
 public:
  // Starts the stream's threads in turn; when a thread cannot be had the stream stops at once.
  HRESULT Start() final {
    try {
      for (StreamThread& started : Threads()) StartGuarded(*started.thread, std::move(started.body));
    } catch (...) {
      Abort();
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

  StreamStatistics Statistics() const final { return counters_.Get(); }

 protected:
  // The stream's threads with their bodies, in the order they start.
  virtual std::vector<StreamThread> Threads() = 0;

  void Fail(HRESULT result) {
    failure_.Set(result);
    Abort();
  }

  StreamFailure failure_;
  StreamCounters counters_;
  std::atomic<bool> aborted_{false};

 private:
  // Memory that runs out inside `body` fails the stream instead of leaving the thread.
  void StartGuarded(WriterThread& thread, std::function<void()> body) {
    thread.Start([this, body = std::move(body)] {
      try {
        body();
      } catch (...) {
        Fail(E_OUTOFMEMORY);
      }
    });
  }
};

}  // namespace standin
