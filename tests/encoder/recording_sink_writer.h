#pragma once
// A sink writer that records what the pump writes into the host's event log, so a test
// sees the order of callbacks and writes together.
#include <map>
#include <utility>
#include <vector>

#include "mf.h"
#include "tests/support/fake_host.h"

namespace pump_test {

struct WrittenSample {
  DWORD stream;
  LONGLONG time;
  LONGLONG duration;
  std::vector<uint8_t> bytes;
};

// Keeps every sample it is given (one reference each) and reads their bytes on demand,
// after the pump is done, so that it adds no buffer calls among the pump's own.
class RecordingSinkWriter final : public IMFSinkWriter {
 public:
  explicit RecordingSinkWriter(EventLog& log) : log_(log) {}
  ~RecordingSinkWriter();

  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT AddStream(IMFMediaType*, DWORD*) override { return E_NOTIMPL; }
  HRESULT SetInputMediaType(DWORD, IMFMediaType*, IMFAttributes*) override { return E_NOTIMPL; }
  HRESULT BeginWriting() override { return E_NOTIMPL; }
  HRESULT WriteSample(DWORD streamIndex, IMFSample* sample) override;
  HRESULT Finalize() override { return E_NOTIMPL; }
  // Counts as `encoder` says; not logged, so the events stay the pump's own.
  HRESULT GetStatistics(DWORD streamIndex, MF_SINK_WRITER_STATISTICS* statistics) override;
  HRESULT GetServiceForStream(DWORD, REFGUID, REFIID, void**) override { return E_NOTIMPL; }

  // How the writer's encoder keeps up, as GetStatistics tells it.
  enum class Encoder {
    kKeepsUp,         // every sample taken is encoded at once
    kEveryOtherLook,  // one more sample is encoded at every second look at the statistics
    kPausesOnce,      // as kEveryOtherLook, but from the 30th look none until the next sample;
                      // looks in the pause do not count towards every second one
    kHoldsTwenty,     // keeps up, but holds the last 20 samples before it gives them out
    kStopsAtTwo,      // two samples are encoded, then the count never moves again
    kHoldsAll,        // nothing is ever encoded: a stalled count
    kNoStatistics,    // GetStatistics fails
  };
  Encoder encoder = Encoder::kKeepsUp;
  // The most samples of a stream held, not yet encoded, right after a WriteSample.
  uint64_t MostHeld(DWORD stream) const;
  // The pump's waits on a stream that the encoded count did not end: after a WriteSample,
  // more than one look at the statistics, the last seeing the count the first saw. The
  // pump gives such a wait up only once the count has stood still for its stall time.
  uint64_t Stalls(DWORD stream) const;

  // From this WriteSample on (1 = the first), every call fails as a writer that has
  // failed refuses; 0: none does. A refused sample is logged but not kept.
  int refuseFromWrite = 0;

  std::vector<WrittenSample> Samples(DWORD stream) const;

 private:
  EventLog& log_;
  int writes_ = 0;
  std::vector<std::pair<DWORD, IMFSample*>> kept_;
  struct Counts {
    uint64_t received = 0, encoded = 0, mostHeld = 0, looks = 0;
    uint64_t unpausedLooks = 0;  // looks outside kPausesOnce's pause
    // Since the last WriteSample: looks, and the encoded count the first of them saw.
    uint64_t looksSinceWrite = 0, encodedAtFirstLook = 0;
    uint64_t stalls = 0;  // of the waits before the last WriteSample
    bool paused = false;  // kPausesOnce, until the next WriteSample
  };
  static bool WaitStalled(const Counts& counts);
  std::map<DWORD, Counts> counts_;
};

}  // namespace pump_test
