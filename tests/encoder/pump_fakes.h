#pragma once
// A scripted host and a recording sink writer for the frame pump. Both write into one
// event log, so a test sees the order of callbacks and writes together.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "mf.h"
#include "plugin/host_interface.h"

namespace pump_test {

using EventLog = std::vector<std::string>;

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

  // What WriteSample answers from now on; the pump must not care.
  HRESULT writeResult = S_OK;

  std::vector<WrittenSample> Samples(DWORD stream) const;

 private:
  EventLog& log_;
  std::vector<std::pair<DWORD, IMFSample*>> kept_;
};

// A host whose frames and sound are made on demand. Frame k is a flat picture of
// bottom-row-first rows; row r of frame k holds the byte FrameByte(k, r) everywhere,
// so both the picture and its row order can be checked.
struct FakeHost {
  OutputJob job{};
  EventLog& log;
  std::function<uint8_t(int32_t frame, int32_t row)> frameByte = [](int32_t frame, int32_t row) {
    return uint8_t(frame * 16 + row);
  };
  std::set<int32_t> missingFrames;  // getVideo answers null for these
  int32_t abortAtCall = -1;         // isAbort answers true on this call (0 = the first)
  // getAudio: what it reports as read, given the count asked for; null data when < 0.
  std::function<int32_t(int32_t asked)> audioRead = [](int32_t asked) { return asked; };

  FakeHost(EventLog& eventLog, int32_t width, int32_t height, int32_t rate, int32_t scale, int32_t frameCount,
           int32_t audioRate, int32_t audioChannels);
  ~FakeHost();

  int32_t abortCalls = 0;
  std::vector<std::vector<uint8_t>> frames;  // kept valid for the whole export
  std::vector<int16_t> audio;
};

}  // namespace pump_test
