// COM's initialisation of a thread, as CoInitializeEx's page gives it: what each call
// answers, what it counts, and that each thread has its own.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/testing/com_control.h"
#include "tests/support/fresh_state_test.h"
#include "win32.h"

namespace {

namespace control = standin::testing;

// One call and the state its thread must show right afterwards. `answer` is compared only for
// CoInitializeEx; CoUninitialize returns nothing, so the S_OK in those steps is never read.
struct Step {
  int call;  // a COINIT value for CoInitializeEx, or kUninitialize
  HRESULT answer;
  int count;
  const char* model;
};
// Negative, so it cannot equal a flag value used in the rows; the loop tests for it before casting
// `call` to DWORD.
constexpr int kUninitialize = -1;

class ComInitialize : public FreshStateTest {};

// Each row runs on a new thread, which starts without COM.
TEST_F(ComInitialize, AnswersCountsAndKeepsTheModelAsThePageSays) {
  // Carries an extra flag on purpose: the first row repeats the call without it and still expects
  // S_FALSE, count 2, so only the threading model has to match.
  const int sta = int(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const int mta = int(COINIT_MULTITHREADED);
  const struct {
    const char* what;
    std::vector<Step> steps;
  } rows[] = {
      {"the same model again is counted and answered S_FALSE; each call is taken back",
       {{sta, S_OK, 1, "apartment"},
        {int(COINIT_APARTMENTTHREADED), S_FALSE, 2, "apartment"},
        {kUninitialize, S_OK, 1, "apartment"},
        {kUninitialize, S_OK, 0, "none"}}},
      {"the other model is refused and not counted",
       {{mta, S_OK, 1, "multithreaded"},
        {sta, RPC_E_CHANGED_MODE, 1, "multithreaded"},
        {kUninitialize, S_OK, 0, "none"}}},
      {"with the last call taken back the thread may choose again",
       {{sta, S_OK, 1, "apartment"},
        {kUninitialize, S_OK, 0, "none"},
        {mta, S_OK, 1, "multithreaded"},
        {kUninitialize, S_OK, 0, "none"}}},
      {"taking back on a thread without COM does nothing",
       {{kUninitialize, S_OK, 0, "none"}, {mta, S_OK, 1, "multithreaded"}, {kUninitialize, S_OK, 0, "none"}}},
      {"flags outside COINIT are refused and change nothing",
       {{0x40000, E_INVALIDARG, 0, "none"},
        {sta, S_OK, 1, "apartment"},
        {0x40000, E_INVALIDARG, 1, "apartment"},
        {kUninitialize, S_OK, 0, "none"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Joined before the next row, which keeps the captured references valid and the rows one after
    // another.
    std::thread([&] {
      for (size_t i = 0; i < row.steps.size(); ++i) {
        const Step& step = row.steps[i];
        SCOPED_TRACE("step " + std::to_string(i + 1));
        if (step.call == kUninitialize)
          CoUninitialize();
        else
          EXPECT_EQ(CoInitializeEx(nullptr, DWORD(step.call)), step.answer);
        // Checked after refused calls too: in the second row the count stays 1 and the model
        // multithreaded after RPC_E_CHANGED_MODE.
        EXPECT_EQ(control::ThreadComCount(), step.count);
        EXPECT_EQ(control::ThreadComModel(), step.model);
      }
    }).join();
  }
}

TEST_F(ComInitialize, EachThreadHasItsOwn) {
  // Held open while the other thread picks the opposite model; S_OK there shows that the choice is
  // not shared.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  std::thread([] {
    EXPECT_EQ(control::ThreadComCount(), 0);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
  }).join();
  // Still 1, so the other thread's CoUninitialize took nothing from this one.
  EXPECT_EQ(control::ThreadComCount(), 1);
  EXPECT_EQ(control::ThreadComModel(), "apartment");
  // Balances the first call, since this thread outlives the test.
  CoUninitialize();
}

}  // namespace
