/*
 * Makes empty attribute stores and media types for callers, both built on the same store-backed
 * object under different interfaces. Each function passes the gate before it looks at its out
 * pointer. The new object starts with one reference, which belongs to the caller and ends with
 * Release.
 */
#include <new>

#include "platform/linux/media_foundation/imf_attributes_on_store.h"

namespace {

class AttributeStoreObject final : public standin::AttributesObject<IMFAttributes> {};
class MediaTypeObject final : public standin::AttributesObject<IMFMediaType> {};

}  // namespace

HRESULT MFCreateAttributes(IMFAttributes** attributes, UINT32 initialSize) {
  if (const HRESULT gate = standin::EnterOperationWith("MFCreateAttributes",
                                                       [&] { return "initialSize=" + std::to_string(initialSize); });
      FAILED(gate))
    return gate;
  if (attributes == nullptr) return E_POINTER;
  *attributes = new (std::nothrow) AttributeStoreObject;
  return *attributes ? S_OK : E_OUTOFMEMORY;
}

HRESULT MFCreateMediaType(IMFMediaType** type) {
  if (const HRESULT gate = standin::EnterOperation("MFCreateMediaType"); FAILED(gate)) return gate;
  if (type == nullptr) return E_POINTER;
  *type = new (std::nothrow) MediaTypeObject;
  return *type ? S_OK : E_OUTOFMEMORY;
}
