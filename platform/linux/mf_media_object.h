/*
 * Lets a media class implement only its own interface's methods. The class derives from
 * MediaObject with that interface as the argument, and InterfaceTraits supplies the name passed to
 * the operation gate and the IIDs QueryInterface answers to. The creator owns the first reference,
 * and the Release that drops the last one deletes the object.
 */
#pragma once
// The IUnknown half of every stand-in media object: a reference count that starts at
// one, QueryInterface over the object's interface chain, and the live-object count.
#include <atomic>
#include <string>

#include "platform/linux/mf_live_counts.h"
#include "platform/linux/operation_gate.h"
#include "standin/mf_interfaces.h"

namespace standin {

// Declared without a body, so using MediaObject with an interface that has no specialization fails
// to compile.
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
  // A media type is also an attribute store, so the parent's IID has to be listed here: the traits
  // do not inherit from each other.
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

template <class Interface>
class MediaObject : public Interface {
 public:
  MediaObject(const MediaObject&) = delete;
  MediaObject& operator=(const MediaObject&) = delete;

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (const HRESULT gate = EnterOperation("IUnknown::QueryInterface", InterfaceTraits<Interface>::name);
        FAILED(gate))
      return gate;
    if (object == nullptr) return E_POINTER;
    if (!InterfaceTraits<Interface>::Supports(iid)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    // This reference belongs to the caller, who has to Release it; the refusals above add none.
    references_.fetch_add(1, std::memory_order_relaxed);
    *object = static_cast<Interface*>(this);
    return S_OK;
  }

  ULONG AddRef() override {
    // The gate's answer is dropped here and in Release: neither can report a failure, and the
    // count must move either way.
    EnterOperation("IUnknown::AddRef", InterfaceTraits<Interface>::name);
    return references_.fetch_add(1, std::memory_order_relaxed) + 1;
  }

  ULONG Release() override {
    EnterOperation("IUnknown::Release", InterfaceTraits<Interface>::name);
    // acq_rel makes other threads' use of the object, up to their own Release, happen before the
    // delete. Adding a reference needs no such order, because the caller already holds one.
    const ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

 protected:
  MediaObject() { ++LiveCounts().objects; }
  // Virtual, so that the delete in Release runs the derived destructor; protected, so that outside
  // code cannot delete an object past its count.
  virtual ~MediaObject() { --LiveCounts().objects; }

 private:
  std::atomic<ULONG> references_{1};
};

}  // namespace standin
