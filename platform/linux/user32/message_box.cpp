/*
 * Answers a message box without a user: the text goes to stderr and into a history list, and the
 * caller gets IDOK at once, whatever buttons type asks for. A mutex guards the list.
 */
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/common/operation_gate.h"
#include "platform/linux/user32/message_box_history.h"
#include "standin/user32.h"
#include "standin/utf16_conversion.h"

namespace {

std::mutex historyMutex;
std::vector<standin::ShownMessageBox>& History() {
  static std::vector<standin::ShownMessageBox> history;
  return history;
}

}  // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  standin::EnterOperation("MessageBoxW");
  // Null is replaced here because a std::u16string can't be built from a null pointer.
  const std::u16string captionText = caption ? caption : u"";
  const std::u16string bodyText = text ? text : u"";
  std::fprintf(stderr, "%s: %s\n", standin::ToUtf8(captionText).c_str(), standin::ToUtf8(bodyText).c_str());
  std::lock_guard lock(historyMutex);
  History().push_back({owner, captionText, bodyText, type});
  return IDOK;
}

std::vector<standin::ShownMessageBox> standin::TakeShownMessageBoxes() {
  std::lock_guard lock(historyMutex);
  // Leaves an empty list behind, so a box is handed out once.
  return std::exchange(History(), {});
}
