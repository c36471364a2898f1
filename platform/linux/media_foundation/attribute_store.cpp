/*
 * Keeps a short list of GUID-keyed values, searched from front to back, and turns a setting into
 * trace text. The typed getters go through Find and convert nothing: a UINT32 asked for as UINT64
 * comes back as nullopt. Nothing here locks, so a store shared between threads needs its owner's
 * mutex.
 */
#include "platform/linux/media_foundation/attribute_store.h"

#include "platform/linux/media_foundation/mf_guid_names.h"

namespace standin {

void AttributeStore::Set(const GUID& key, Value value) {
  for (auto& [existing, stored] : values_)
    if (existing == key) {
      // Overwriting in place keeps each key unique and at its first position; the new value may
      // have another type.
      stored = value;
      return;
    }
  values_.emplace_back(key, value);
}

const AttributeStore::Value* AttributeStore::Find(const GUID& key) const {
  for (const auto& [existing, stored] : values_)
    if (existing == key) return &stored;
  return nullptr;
}

std::optional<UINT32> AttributeStore::GetUINT32(const GUID& key) const {
  const Value* value = Find(key);
  if (value == nullptr || !std::holds_alternative<UINT32>(*value)) return std::nullopt;
  return std::get<UINT32>(*value);
}

std::optional<UINT64> AttributeStore::GetUINT64(const GUID& key) const {
  const Value* value = Find(key);
  if (value == nullptr || !std::holds_alternative<UINT64>(*value)) return std::nullopt;
  return std::get<UINT64>(*value);
}

std::optional<GUID> AttributeStore::GetGUID(const GUID& key) const {
  const Value* value = Find(key);
  if (value == nullptr || !std::holds_alternative<GUID>(*value)) return std::nullopt;
  return std::get<GUID>(*value);
}

std::string DescribeSetting(const GUID& key, const AttributeStore::Value& value) {
  std::string text = GuidName(key) + "=";
  if (const auto* guid = std::get_if<GUID>(&value)) return text + GuidName(*guid);
  if (const auto* number = std::get_if<UINT32>(&value)) return text + std::to_string(*number);
  const UINT64 wide = std::get<UINT64>(value);
  // These two keys hold a pair: a rate stored as 30000 << 32 | 1001 prints as "30000:1001".
  if (key == MF_MT_FRAME_SIZE || key == MF_MT_FRAME_RATE)
    return text + std::to_string(wide >> 32) + ":" + std::to_string(wide & 0xffffffffu);
  return text + std::to_string(wide);
}

}  // namespace standin
