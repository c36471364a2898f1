// OutputDebugStringW of the stand-in kernel32: where Windows hands the line to a
// debugger, the stand-in writes it as one trace line on standard error.
#include "platform/linux/common/stderr_trace.h"
#include "standin/kernel32.h"
#include "standin/utf16_conversion.h"

void OutputDebugStringW(LPCWSTR text) {
  if (text) standin::TraceLine("OutputDebugStringW", standin::ToUtf8(text));
}
