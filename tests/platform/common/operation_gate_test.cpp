#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/linux/common/operation_gate.h"
#include "platform/testing/fault_control.h"
#include "tests/support/fresh_state_test.h"

namespace {

using standin::EnterOperation;
namespace control = standin::testing;

// The counts and lists compared below are exact, so they hold only when nothing is left over from
// another test.
class OperationGate : public FreshStateTest {};

TEST_F(OperationGate, FailsOnlyTheChosenCallCountedFromNow) {
  EXPECT_EQ(EnterOperation("Op"), S_OK);
  // Counting starts at the plan: the call above is not included, so the third call overall fails.
  // The final count of 4 includes that call and the failed one.
  control::FailCall("Op", 2, E_OUTOFMEMORY);
  EXPECT_EQ(EnterOperation("Op"), S_OK);
  EXPECT_EQ(EnterOperation("Op"), E_OUTOFMEMORY);
  EXPECT_EQ(EnterOperation("Op"), S_OK);
  EXPECT_EQ(EnterOperation("Other"), S_OK);
  EXPECT_EQ(control::CallCount("Op"), 4);
}

TEST_F(OperationGate, NthZeroFailsEveryCallAndThrowingIsItsOwnFault) {
  control::FailCall("Op", 0, E_FAIL);
  control::ThrowOnCall("Boom", 1);
  EXPECT_EQ(EnterOperation("Op"), E_FAIL);
  EXPECT_EQ(EnterOperation("Op"), E_FAIL);
  EXPECT_THROW(EnterOperation("Boom"), std::runtime_error);
  EXPECT_EQ(EnterOperation("Boom"), S_OK);
}

// The action runs on its call, before that call's own planned failure, and may plan more
// from inside the gate (it runs outside the gate's lock).
TEST_F(OperationGate, AnActionRunsOnTheChosenCallAndMayPlanMore) {
  EXPECT_EQ(EnterOperation("Op"), S_OK);
  int ran = 0;
  control::FailCall("Op", 2, E_OUTOFMEMORY);
  control::RunOnCall("Op", 2, [&] {
    ++ran;
    control::FailCall("Later", 1, E_FAIL);
  });
  EXPECT_EQ(EnterOperation("Op"), S_OK);
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(EnterOperation("Op"), E_OUTOFMEMORY);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(EnterOperation("Later"), E_FAIL);
  EXPECT_EQ(EnterOperation("Op"), S_OK);
  EXPECT_EQ(ran, 1);
}

TEST_F(OperationGate, TraceRecordsCallsInOrderWithDetails) {
  // Made before StartTrace, so it is missing from the trace but still listed by OperationsSeen,
  // which gives names without details.
  EnterOperation("Before");
  control::StartTrace();
  EnterOperation("A");
  standin::EnterOperationWith("B", [] { return std::string("x=1"); });
  // Taking the trace also ends it: "After" is not recorded, and a second take is empty.
  const auto trace = control::TakeTrace();
  EnterOperation("After");
  EXPECT_EQ(trace, (std::vector<std::string>{"A", "B(x=1)"}));
  EXPECT_TRUE(control::TakeTrace().empty());
  EXPECT_EQ(control::OperationsSeen(), (std::vector<std::string>{"Before", "A", "B", "After"}));
}

}  // namespace
