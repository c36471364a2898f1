#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/common/operation_gate.h"
#include "standin/utf16_conversion.h"
#include "platform/testing/message_box_log.h"
#include "standin/user32.h"

namespace {

std::mutex logMutex;
std::vector<standin::testing::MessageBoxRecord>& Log() {
  static std::vector<standin::testing::MessageBoxRecord> log;
  return log;
}

}  // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  standin::EnterOperation("MessageBoxW");
  const std::u16string captionText = caption ? caption : u"";
  const std::u16string bodyText = text ? text : u"";
  std::fprintf(stderr, "%s: %s\n", standin::ToUtf8(captionText).c_str(), standin::ToUtf8(bodyText).c_str());
  std::lock_guard lock(logMutex);
  Log().push_back({owner, captionText, bodyText, type});
  return IDOK;
}

namespace standin::testing {

std::vector<MessageBoxRecord> TakeMessageBoxes() {
  std::lock_guard lock(logMutex);
  return std::exchange(Log(), {});
}

}  // namespace standin::testing
