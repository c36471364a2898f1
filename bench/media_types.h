#pragma once
// What the benchmarks that drive the sink writer directly share: releasing an object
// and making a media type from its attributes.
#include <initializer_list>
#include <utility>

#include "mf.h"

template <class T>
void Release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// A media type with these GUID, 64-bit and 32-bit attributes; null when none was made.
inline IMFMediaType* Type(std::initializer_list<std::pair<const GUID*, GUID>> guids,
                          std::initializer_list<std::pair<const GUID*, UINT64>> wide,
                          std::initializer_list<std::pair<const GUID*, UINT32>> numbers) {
  IMFMediaType* type = nullptr;
  if (FAILED(MFCreateMediaType(&type))) return nullptr;
  for (const auto& [key, value] : guids) type->SetGUID(*key, value);
  for (const auto& [key, value] : wide) type->SetUINT64(*key, value);
  for (const auto& [key, value] : numbers) type->SetUINT32(*key, value);
  return type;
}
