#include "operation_gate.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/testing/fault_control.h"

namespace standin {
namespace {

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

GateState& State() {
  // Destroyed with the library, so 1,000 loads and unloads leave nothing behind; the
  // writer joins its threads when it is released, before any unload.
  static GateState state;
  return state;
}

std::atomic<bool> tracing{false};
std::atomic<bool> anyFault{false};

}  // namespace

bool TraceActive() { return tracing.load(std::memory_order_relaxed); }

HRESULT EnterOperation(const char* operation, const std::string& details) {
  GateState& state = State();
  std::unique_lock lock(state.mutex);
  auto [it, inserted] = state.counts.try_emplace(operation, 0);
  if (inserted) state.seen.emplace_back(operation);
  const int call = ++it->second;
  if (tracing.load(std::memory_order_relaxed))
    state.trace.push_back(details.empty() ? std::string(operation) : std::string(operation) + "(" + details + ")");
  if (!anyFault.load(std::memory_order_relaxed)) return S_OK;
  std::vector<std::function<void()>> due;
  auto [firstAction, lastAction] = state.actions.equal_range(std::string_view(operation));
  for (auto a = firstAction; a != lastAction; ++a)
    if (a->second.nth == 0 || a->second.nth == call) due.push_back(a->second.action);
  if (!due.empty()) {
    lock.unlock();
    for (const auto& action : due) action();
    lock.lock();
  }
  auto [first, last] = state.faults.equal_range(std::string_view(operation));
  for (auto f = first; f != last; ++f) {
    if (f->second.nth != 0 && f->second.nth != call) continue;
    if (f->second.throws) throw std::runtime_error(std::string("injected exception in ") + operation);
    return f->second.result;
  }
  return S_OK;
}

namespace testing {
namespace {

void Plan(const std::string& operation, int nth, bool throws, HRESULT result) {
  GateState& state = State();
  std::lock_guard lock(state.mutex);
  const auto it = state.counts.find(operation);
  const int done = it == state.counts.end() ? 0 : it->second;
  state.faults.emplace(operation, PlannedFault{nth == 0 ? 0 : done + nth, throws, result});
  anyFault = true;
}

}  // namespace

void FailCall(const std::string& operation, int nth, HRESULT result) { Plan(operation, nth, false, result); }

void RunOnCall(const std::string& operation, int nth, std::function<void()> action) {
  GateState& state = State();
  std::lock_guard lock(state.mutex);
  const auto it = state.counts.find(operation);
  const int done = it == state.counts.end() ? 0 : it->second;
  state.actions.emplace(operation, PlannedAction{nth == 0 ? 0 : done + nth, std::move(action)});
  anyFault = true;
}
void ThrowOnCall(const std::string& operation, int nth) { Plan(operation, nth, true, E_FAIL); }

int CallCount(const std::string& operation) {
  GateState& state = State();
  std::lock_guard lock(state.mutex);
  const auto it = state.counts.find(operation);
  return it == state.counts.end() ? 0 : it->second;
}

std::vector<std::string> OperationsSeen() {
  GateState& state = State();
  std::lock_guard lock(state.mutex);
  return state.seen;
}

void StartTrace() {
  GateState& state = State();
  std::lock_guard lock(state.mutex);
  state.trace.clear();
  tracing = true;
}

std::vector<std::string> TakeTrace() {
  GateState& state = State();
  std::lock_guard lock(state.mutex);
  tracing = false;
  return std::exchange(state.trace, {});
}

void ResetControls() {
  GateState& state = State();
  std::lock_guard lock(state.mutex);
  state.counts.clear();
  state.seen.clear();
  state.faults.clear();
  state.actions.clear();
  state.trace.clear();
  tracing = false;
  anyFault = false;
}

}  // namespace testing
}  // namespace standin
