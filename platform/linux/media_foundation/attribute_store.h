#pragma once
// GUID-keyed values in the order they were first set, as media types and attribute
// stores keep them. Used through IMFAttributes by callers and directly by the writer.
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "standin/mf_interfaces.h"

namespace standin {

class AttributeStore {
 public:
  using Value = std::variant<UINT32, UINT64, GUID>;

  void Set(const GUID& key, Value value);
  const Value* Find(const GUID& key) const;
  // Absent, or present with another type: nullopt.
  std::optional<UINT32> GetUINT32(const GUID& key) const;
  std::optional<UINT64> GetUINT64(const GUID& key) const;
  std::optional<GUID> GetGUID(const GUID& key) const;
  UINT32 Count() const { return static_cast<UINT32>(values_.size()); }

 private:
  std::vector<std::pair<GUID, Value>> values_;
};

// Trace text of one setting: "MF_MT_SUBTYPE=MFVideoFormat_H264", "MF_MT_FRAME_SIZE=1920:1080"
// (the two packed 32-bit halves, high first), "MF_MT_AVG_BITRATE=8000000".
std::string DescribeSetting(const GUID& key, const AttributeStore::Value& value);

}  // namespace standin
