#pragma once
// What the operation gate keeps: the counts, the trace and the faults a test planned
// (platform/testing/fault_control.h plans them).
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "standin/win32_types.h"

namespace standin {

struct PlannedFault {
  int nth;  // 0: every call
  bool throws;
  HRESULT result;
};

struct PlannedAction {
  int nth;  // 0: every call
  std::function<void()> action;
};

struct GateState {
  std::mutex mutex;
  std::map<std::string, int, std::less<>> counts;
  std::vector<std::string> seen;
  std::multimap<std::string, PlannedFault, std::less<>> faults;
  std::multimap<std::string, PlannedAction, std::less<>> actions;
  std::vector<std::string> trace;
};

GateState& Gate();
// Read without the lock on every call, so an untraced, unfaulted call costs a counter.
extern std::atomic<bool> gateTracing;
extern std::atomic<bool> gateFaulting;

}  // namespace standin
