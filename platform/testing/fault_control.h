#pragma once
// Test controls for the stand-in platform (Linux only): make the n-th call of any
// operation fail or throw, count calls, and record every call in order.
#include <functional>
#include <string>
#include <vector>
#include "standin/win32_types.h"

namespace standin::testing {

// The n-th call (1 = the first from now on; 0 = every call) of `operation` fails with `result`.
void FailCall(const std::string& operation, int nth, HRESULT result);
// The n-th call (as above) of `operation` throws std::runtime_error.
void ThrowOnCall(const std::string& operation, int nth);
// The n-th call (as above) of `operation` first runs `action`, outside the gate's lock (it
// may plan more), then goes on as planned. For a test that kills the process at an
// exact moment.
void RunOnCall(const std::string& operation, int nth, std::function<void()> action);
// Calls of `operation` since the last ResetControls.
int CallCount(const std::string& operation);
// Every operation name seen since the last ResetControls, in first-call order.
std::vector<std::string> OperationsSeen();

// Records "Operation" or "Operation(details)" for every call until TakeTrace.
void StartTrace();
std::vector<std::string> TakeTrace();

// Clears failures, counts and the trace.
void ResetControls();

}  // namespace standin::testing
