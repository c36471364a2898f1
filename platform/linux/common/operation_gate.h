#pragma once
// Every stand-in operation passes through this gate first. It counts the call,
// records it while a test traces, and hands back the failure a test asked for.
#include <string>
#include "standin/win32_types.h"

namespace standin {

bool TraceActive();

// Returns S_OK, or the HRESULT a test asked the n-th call of this operation to fail with.
// Throws std::runtime_error when a test asked this call to throw.
HRESULT EnterOperation(const char* operation, const std::string& details = std::string());

// Formats the details only while a trace is running, so untraced calls cost a counter.
template <class Describe>
HRESULT EnterOperationWith(const char* operation, Describe&& describe) {
  return TraceActive() ? EnterOperation(operation, describe()) : EnterOperation(operation);
}

}  // namespace standin
