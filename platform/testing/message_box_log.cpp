/*
 * Converts each message box taken from the history into the tests' own record, moving its strings
 * instead of copying them.
 */
#include "platform/testing/message_box_log.h"

#include "platform/linux/user32/message_box_history.h"

namespace standin::testing {

std::vector<MessageBoxRecord> TakeMessageBoxes() {
  std::vector<MessageBoxRecord> records;
  for (ShownMessageBox& shown : TakeShownMessageBoxes())
    records.push_back({shown.owner, std::move(shown.caption), std::move(shown.text), shown.style});
  return records;
}

}  // namespace standin::testing
