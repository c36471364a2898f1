/*
 * Implements samples: an optional time and duration plus an ordered list of buffers, on top of the
 * shared attribute store object. Callers fill a sample through the gated methods. The writer's
 * side then calls ContentsOf for a snapshot and BytesOf to turn that into byte views, neither
 * passing the gate for the sample. The snapshot holds no references, so the sample must outlive
 * its use.
 */
#include "platform/linux/media_foundation/mf_sample.h"

#include <new>

#include "platform/linux/media_foundation/imf_attributes_on_store.h"
#include "platform/linux/media_foundation/mf_media_buffer.h"

namespace {

class Sample final : public standin::AttributesObject<IMFSample> {
 public:
  ~Sample() override {
    // Gives back the one reference AddBuffer took for each entry; a buffer the caller still holds
    // lives on.
    for (IMFMediaBuffer* buffer : buffers_) standin::Drop(buffer);
  }

  standin::SampleContents Contents() const { return {time_, duration_, buffers_}; }

  HRESULT GetSampleTime(LONGLONG* time) override {
    if (const HRESULT gate = standin::EnterOperation("IMFSample::GetSampleTime"); FAILED(gate)) return gate;
    if (time == nullptr) return E_POINTER;
    // A time never set is an error, not zero: after SetSampleTime(0) this succeeds and returns 0.
    if (!time_) return MF_E_ATTRIBUTENOTFOUND;
    *time = *time_;
    return S_OK;
  }

  HRESULT SetSampleTime(LONGLONG time) override {
    if (const HRESULT gate =
            standin::EnterOperationWith("IMFSample::SetSampleTime", [&] { return std::to_string(time); });
        FAILED(gate))
      return gate;
    time_ = time;
    return S_OK;
  }

  HRESULT GetSampleDuration(LONGLONG* duration) override {
    if (const HRESULT gate = standin::EnterOperation("IMFSample::GetSampleDuration"); FAILED(gate)) return gate;
    if (duration == nullptr) return E_POINTER;
    if (!duration_) return MF_E_ATTRIBUTENOTFOUND;
    *duration = *duration_;
    return S_OK;
  }

  HRESULT SetSampleDuration(LONGLONG duration) override {
    if (const HRESULT gate =
            standin::EnterOperationWith("IMFSample::SetSampleDuration", [&] { return std::to_string(duration); });
        FAILED(gate))
      return gate;
    duration_ = duration;
    return S_OK;
  }

  HRESULT GetBufferCount(DWORD* count) override {
    if (const HRESULT gate = standin::EnterOperation("IMFSample::GetBufferCount"); FAILED(gate)) return gate;
    if (count == nullptr) return E_POINTER;
    *count = static_cast<DWORD>(buffers_.size());
    return S_OK;
  }

  HRESULT GetBufferByIndex(DWORD index, IMFMediaBuffer** buffer) override {
    if (const HRESULT gate =
            standin::EnterOperationWith("IMFSample::GetBufferByIndex", [&] { return std::to_string(index); });
        FAILED(gate))
      return gate;
    if (buffer == nullptr) return E_POINTER;
    if (index >= buffers_.size()) return E_INVALIDARG;
    // The caller gets a reference of its own and must release it, so the buffer stays usable even
    // after the sample is gone.
    standin::Hold(buffers_[index]);
    *buffer = buffers_[index];
    return S_OK;
  }

  HRESULT AddBuffer(IMFMediaBuffer* buffer) override {
    if (const HRESULT gate = standin::EnterOperation("IMFSample::AddBuffer"); FAILED(gate)) return gate;
    if (buffer == nullptr) return E_POINTER;
    // Room first, then the reference: a sample never keeps a buffer it holds no reference to.
    buffers_.reserve(buffers_.size() + 1);
    standin::Hold(buffer);
    // Duplicates are not filtered: a buffer added twice is listed twice and holds two references,
    // which the destructor drops one by one.
    buffers_.push_back(buffer);
    return S_OK;
  }

 private:
  std::optional<LONGLONG> time_;
  std::optional<LONGLONG> duration_;
  std::vector<IMFMediaBuffer*> buffers_;
};

}  // namespace

// Gives nullopt for a null pointer too, since the cast then yields null.
std::optional<standin::SampleContents> standin::ContentsOf(IMFSample* sample) {
  const auto* ours = dynamic_cast<const Sample*>(sample);
  if (ours == nullptr) return std::nullopt;
  return ours->Contents();
}

standin::SampleBytes standin::BytesOf(const SampleContents& contents) {
  SampleBytes bytes{contents.time, contents.duration, {}};
  bytes.buffers.reserve(contents.buffers.size());
  // This picks the overload for a single buffer, so it does not recurse. A foreign buffer still
  // gets its entry, made from nullopt, which keeps positions in step with the sample's list.
  for (IMFMediaBuffer* buffer : contents.buffers) bytes.buffers.push_back(BytesOf(buffer));
  return bytes;
}

HRESULT MFCreateSample(IMFSample** sample) {
  if (const HRESULT gate = standin::EnterOperation("MFCreateSample"); FAILED(gate)) return gate;
  if (sample == nullptr) return E_POINTER;
  *sample = new (std::nothrow) Sample;
  return *sample ? S_OK : E_OUTOFMEMORY;
}
