/*
 * Keeps callbacks in one first-in, first-out queue, from which each RunIdleHook call takes the
 * front one.
 */
#include "platform/linux/user32/idle_actions.h"

#include <deque>
#include <utility>

namespace standin::windows {
namespace {

std::deque<std::function<void()>>& Actions() {
  static std::deque<std::function<void()>> actions;
  return actions;
}

}  // namespace

void QueueIdleActions(std::vector<std::function<void()>> actions) {
  for (std::function<void()>& action : actions) Actions().push_back(std::move(action));
}

void ClearIdleActions() { Actions().clear(); }

bool RunIdleHook() {
  auto& actions = Actions();
  if (actions.empty()) return false;
  // Moved out and popped before it runs, so an action may itself queue more or clear the queue.
  const std::function<void()> action = std::move(actions.front());
  actions.pop_front();
  action();
  return true;
}

}  // namespace standin::windows
