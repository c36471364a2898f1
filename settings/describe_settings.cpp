#include "settings/describe_settings.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "settings/export_settings.h"
#include "settings/settings_summary.h"

const WCHAR* DescribeSettings() noexcept {
  // The longest summary, with three int32 at their widest, is 51 units.
  static WCHAR summary[64];
  try {
    const WideText text = ComposeSummary(ExportSettings);
    const size_t length = std::min(text.size(), std::size(summary) - 1);
    std::copy_n(text.data(), length, summary);
    summary[length] = 0;
  } catch (...) {
    summary[0] = 0;
  }
  return summary;
}
