#pragma once
// What MessageBoxW showed, kept for a test to take (platform/testing/message_box_log.h).
#include <string>
#include <vector>

#include "standin/win32_types.h"

namespace standin {

struct ShownMessageBox {
  HWND owner;
  std::u16string caption;
  std::u16string text;
  UINT style;
};

// The message boxes shown since the last call, oldest first.
std::vector<ShownMessageBox> TakeShownMessageBoxes();

}  // namespace standin
