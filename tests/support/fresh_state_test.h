#pragma once
// The base of every fixture whose tests touch process-wide state (Linux only, as the
// stand-in's controls are). Each test starts and ends with the plug-in's settings and
// state records at their defaults, and the stand-in's controls holding nothing from an
// earlier test: no planned fault, count or trace, no unread message box or trace line,
// no queued user action, no module path, the writer's personality as the environment
// chose it and its own number of converter threads, no encoder pictures kept, no
// released writer's file held open.
#include <gtest/gtest.h>

class FreshStateTest : public ::testing::Test {
 protected:
  // Runs before the fixture's members are made, so a member may set state of its own
  // (a settings folder points the module path into itself).
  FreshStateTest();
  // A fixture with a tear-down of its own calls this from it, first when its own
  // clean-up must not meet a fault the test planned.
  void TearDown() override;
};
