/*
 * Numbers each call by operation name, traces it if asked, runs the actions planned for that
 * number, and then returns or throws the first matching fault. The maps and lists are shared under
 * the mutex in Gate(), while two relaxed atomic flags decide whether tracing and fault lookup
 * happen at all.
 */
#include "platform/linux/common/operation_gate.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/linux/common/operation_gate_state.h"

namespace standin {

GateState& Gate() {
  // Destroyed with the library, so 1,000 loads and unloads leave nothing behind; the
  // writer joins its threads when it is released, before any unload.
  static GateState state;
  return state;
}

std::atomic<bool> gateTracing{false};
std::atomic<bool> gateFaulting{false};

bool TraceActive() { return gateTracing.load(std::memory_order_relaxed); }

HRESULT EnterOperation(const char* operation, const std::string& details) {
  GateState& state = Gate();
  std::unique_lock lock(state.mutex);
  auto [it, inserted] = state.counts.try_emplace(operation, 0);
  // Keeps the names in order of first call, which the sorted map does not.
  if (inserted) state.seen.emplace_back(operation);
  // Numbering starts at 1, which leaves nth 0 free to mean every call.
  const int call = ++it->second;
  if (gateTracing.load(std::memory_order_relaxed))
    state.trace.push_back(details.empty() ? std::string(operation) : std::string(operation) + "(" + details + ")");
  if (!gateFaulting.load(std::memory_order_relaxed)) return S_OK;
  std::vector<std::function<void()>> due;
  auto [firstAction, lastAction] = state.actions.equal_range(std::string_view(operation));
  for (auto a = firstAction; a != lastAction; ++a)
    if (a->second.nth == 0 || a->second.nth == call) due.push_back(a->second.action);
  if (!due.empty()) {
    // The actions run from copies and without the lock, so one may itself enter the gate; the
    // mutex is not recursive and would otherwise deadlock.
    lock.unlock();
    for (const auto& action : due) action();
    lock.lock();
  }
  // Looked up after the actions, so a fault that an action has just planned can hit this same
  // call.
  auto [first, last] = state.faults.equal_range(std::string_view(operation));
  for (auto f = first; f != last; ++f) {
    if (f->second.nth != 0 && f->second.nth != call) continue;
    if (f->second.throws) throw std::runtime_error(std::string("injected exception in ") + operation);
    return f->second.result;
  }
  return S_OK;
}

}  // namespace standin
