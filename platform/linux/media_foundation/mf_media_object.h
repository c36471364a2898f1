#pragma once
// The IUnknown half of every stand-in media object: a reference count that starts at
// one, QueryInterface over the object's interface chain, and the live-object count.
#include <atomic>
#include <string>

#include "platform/linux/common/operation_gate.h"
#include "platform/linux/media_foundation/mf_live_counts.h"
#include "standin/mf_interfaces.h"

namespace standin {

template <class Interface>
struct InterfaceTraits;

template <>
struct InterfaceTraits<IMFAttributes> {
  static constexpr const char* name = "IMFAttributes";
  static bool Supports(REFIID iid) { return iid == IID_IUnknown || iid == IID_IMFAttributes; }
};
template <>
struct InterfaceTraits<IMFMediaType> {
  static constexpr const char* name = "IMFMediaType";
  static bool Supports(REFIID iid) {
    return iid == IID_IUnknown || iid == IID_IMFAttributes || iid == IID_IMFMediaType;
  }
};
template <>
struct InterfaceTraits<IMFMediaBuffer> {
  static constexpr const char* name = "IMFMediaBuffer";
  static bool Supports(REFIID iid) { return iid == IID_IUnknown || iid == IID_IMFMediaBuffer; }
};
template <>
struct InterfaceTraits<IMFSample> {
  static constexpr const char* name = "IMFSample";
  static bool Supports(REFIID iid) { return iid == IID_IUnknown || iid == IID_IMFAttributes || iid == IID_IMFSample; }
};
template <>
struct InterfaceTraits<IMFSinkWriter> {
  static constexpr const char* name = "IMFSinkWriter";
  static bool Supports(REFIID iid) { return iid == IID_IUnknown || iid == IID_IMFSinkWriter; }
};
template <>
struct InterfaceTraits<IMFMediaSink> {
  static constexpr const char* name = "IMFMediaSink";
  static bool Supports(REFIID iid) { return iid == IID_IUnknown || iid == IID_IMFMediaSink; }
};

// The count behind every stand-in object, reachable without the gate so that the
// stand-in's own references (a sample holding its buffers) are neither traced nor
// failed by a test: the caller's trace shows only the caller's calls.
class ReferenceCount {
 public:
  ULONG Hold() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // Deletes the object when this was the last reference; returns what is left.
  ULONG Drop() {
    const ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ReferenceCount() = default;
  virtual ~ReferenceCount() = default;

 private:
  std::atomic<ULONG> references_{1};
};

// The stand-in's own AddRef and Release; objects the stand-in did not make get the real calls.
inline void Hold(IUnknown* object) {
  if (auto* ours = dynamic_cast<ReferenceCount*>(object))
    ours->Hold();
  else
    object->AddRef();
}
inline void Drop(IUnknown* object) {
  if (auto* ours = dynamic_cast<ReferenceCount*>(object))
    ours->Drop();
  else
    object->Release();
}

template <class Interface>
class MediaObject : public Interface, public ReferenceCount {
 public:
  MediaObject(const MediaObject&) = delete;
  MediaObject& operator=(const MediaObject&) = delete;

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (const HRESULT gate = EnterOperation("IUnknown::QueryInterface", InterfaceTraits<Interface>::name); FAILED(gate))
      return gate;
    if (object == nullptr) return E_POINTER;
    if (!InterfaceTraits<Interface>::Supports(iid)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    Hold();
    *object = static_cast<Interface*>(this);
    return S_OK;
  }

  ULONG AddRef() override {
    EnterOperation("IUnknown::AddRef", InterfaceTraits<Interface>::name);
    return Hold();
  }

  ULONG Release() override {
    EnterOperation("IUnknown::Release", InterfaceTraits<Interface>::name);
    return Drop();
  }

 protected:
  MediaObject() { ++LiveCounts().objects; }
  ~MediaObject() override { --LiveCounts().objects; }
};

}  // namespace standin
