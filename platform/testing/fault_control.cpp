/*
 * Puts planned faults and actions for named operations into the shared gate state, and reads back
 * the calls counted and recorded there. Every access to that state is made under its mutex. Plans
 * are placed relative to the calls counted so far, so ResetControls drops them together with the
 * counts.
 */
#include "platform/testing/fault_control.h"

#include <utility>

#include "platform/linux/common/operation_gate_state.h"

namespace standin::testing {
namespace {

void Plan(const std::string& operation, int nth, bool throws, HRESULT result) {
  GateState& state = Gate();
  std::lock_guard lock(state.mutex);
  const auto it = state.counts.find(operation);
  const int done = it == state.counts.end() ? 0 : it->second;
  // The stored number counts from the last reset: after 3 calls, an nth of 1 is stored as 4. Zero
  // stays zero, the mark for every call.
  state.faults.emplace(operation, PlannedFault{nth == 0 ? 0 : done + nth, throws, result});
  gateFaulting = true;
}

}  // namespace

void FailCall(const std::string& operation, int nth, HRESULT result) { Plan(operation, nth, false, result); }

void RunOnCall(const std::string& operation, int nth, std::function<void()> action) {
  GateState& state = Gate();
  std::lock_guard lock(state.mutex);
  const auto it = state.counts.find(operation);
  const int done = it == state.counts.end() ? 0 : it->second;
  state.actions.emplace(operation, PlannedAction{nth == 0 ? 0 : done + nth, std::move(action)});
  gateFaulting = true;
}
void ThrowOnCall(const std::string& operation, int nth) { Plan(operation, nth, true, E_FAIL); }

int CallCount(const std::string& operation) {
  GateState& state = Gate();
  std::lock_guard lock(state.mutex);
  // Unlike operator[], find adds no entry for an operation that has not been called.
  const auto it = state.counts.find(operation);
  return it == state.counts.end() ? 0 : it->second;
}

std::vector<std::string> OperationsSeen() {
  GateState& state = Gate();
  std::lock_guard lock(state.mutex);
  return state.seen;
}

void StartTrace() {
  GateState& state = Gate();
  std::lock_guard lock(state.mutex);
  state.trace.clear();
  gateTracing = true;
}

std::vector<std::string> TakeTrace() {
  GateState& state = Gate();
  std::lock_guard lock(state.mutex);
  gateTracing = false;
  // Returns the recorded lines and leaves an empty trace behind in one step under the lock.
  return std::exchange(state.trace, {});
}

void ResetControls() {
  GateState& state = Gate();
  std::lock_guard lock(state.mutex);
  state.counts.clear();
  state.seen.clear();
  state.faults.clear();
  state.actions.clear();
  state.trace.clear();
  gateTracing = false;
  gateFaulting = false;
}

}  // namespace standin::testing
