#pragma once
// What GetMessageW runs when it finds the queue empty: the user's actions a test queued
// (platform/testing/window_driver.h), one a wait.
#include <functional>
#include <vector>

namespace standin::windows {

void QueueIdleActions(std::vector<std::function<void()>> actions);
void ClearIdleActions();
// Runs the next queued action; false when none is left.
bool RunIdleHook();

}  // namespace standin::windows
