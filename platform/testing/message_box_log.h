#pragma once
// What the stand-in's MessageBoxW showed, for tests.
#include <string>
#include <vector>
#include "standin/win32_types.h"

namespace standin::testing {

struct MessageBoxRecord {
  HWND owner;
  std::u16string caption;
  std::u16string text;
  UINT style;
};

// The message boxes shown since the last call, oldest first.
std::vector<MessageBoxRecord> TakeMessageBoxes();

}  // namespace standin::testing
