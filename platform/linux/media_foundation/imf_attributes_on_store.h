#pragma once
// IMFAttributes over an AttributeStore, for every stand-in object that is an attribute
// store: the store itself, media types and samples.
#include <deque>
#include <mutex>
#include <string>

#include "platform/linux/media_foundation/attribute_store.h"
#include "platform/linux/media_foundation/mf_guid_names.h"
#include "platform/linux/media_foundation/mf_media_object.h"

namespace standin {

// What the writer reads from a caller's media type or attribute store, without passing
// the gate: the values are read as a snapshot under the object's lock.
class AttributeHolder {
 public:
  AttributeStore Snapshot() const {
    std::lock_guard lock(mutex_);
    return store_;
  }

 protected:
  ~AttributeHolder() = default;
  mutable std::mutex mutex_;
  AttributeStore store_;
};

// The holder behind an IMFAttributes the stand-in made, or null for a foreign object.
inline const AttributeHolder* HolderOf(IMFAttributes* attributes) {
  return dynamic_cast<const AttributeHolder*>(attributes);
}

template <class Interface>
class AttributesObject : public MediaObject<Interface>, public AttributeHolder {
 public:
  HRESULT GetUINT32(REFGUID key, UINT32* value) override { return Get<UINT32>(Named("::GetUINT32"), key, value); }
  HRESULT GetUINT64(REFGUID key, UINT64* value) override { return Get<UINT64>(Named("::GetUINT64"), key, value); }
  HRESULT GetGUID(REFGUID key, GUID* value) override { return Get<GUID>(Named("::GetGUID"), key, value); }
  HRESULT SetUINT32(REFGUID key, UINT32 value) override { return Set(Named("::SetUINT32"), key, value); }
  HRESULT SetUINT64(REFGUID key, UINT64 value) override { return Set(Named("::SetUINT64"), key, value); }
  HRESULT SetGUID(REFGUID key, REFGUID value) override { return Set(Named("::SetGUID"), key, value); }
  HRESULT GetCount(UINT32* count) override {
    if (const HRESULT gate = EnterOperation(Named("::GetCount")); FAILED(gate)) return gate;
    if (count == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    *count = store_.Count();
    return S_OK;
  }

 private:
  // One name per method and interface, made once: the gate takes a C string.
  static const char* Named(const char* method) {
    static std::mutex namesMutex;
    static std::deque<std::string> names;  // grows without moving what it holds
    std::lock_guard lock(namesMutex);
    const std::string name = std::string(InterfaceTraits<Interface>::name) + method;
    for (const std::string& known : names)
      if (known == name) return known.c_str();
    return names.emplace_back(name).c_str();
  }

  HRESULT Set(const char* operation, REFGUID key, AttributeStore::Value value) {
    if (const HRESULT gate = EnterOperationWith(operation, [&] { return DescribeSetting(key, value); }); FAILED(gate))
      return gate;
    std::lock_guard lock(mutex_);
    store_.Set(key, value);
    return S_OK;
  }

  template <class T>
  HRESULT Get(const char* operation, REFGUID key, T* value) {
    if (const HRESULT gate = EnterOperationWith(operation, [&] { return GuidName(key); }); FAILED(gate)) return gate;
    if (value == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    const AttributeStore::Value* stored = store_.Find(key);
    if (stored == nullptr) return MF_E_ATTRIBUTENOTFOUND;
    if (!std::holds_alternative<T>(*stored)) return MF_E_INVALIDTYPE;
    *value = std::get<T>(*stored);
    return S_OK;
  }
};

}  // namespace standin
