#pragma once
// Test control for the stand-in's COM (Linux only): how the calling thread stands, so a
// test can check that an export leaves the editor's thread as it found it. A test makes
// CoInitializeEx answer S_FALSE or RPC_E_CHANGED_MODE by initialising the thread itself
// first, in the same model or the other; FailCall("CoInitializeEx", ...) makes it fail.
#include <string>

namespace standin::testing {

// Counted CoInitializeEx calls of this thread not yet taken back.
int ThreadComCount();
// "apartment", "multithreaded", or "none" for a thread without COM.
std::string ThreadComModel();

}  // namespace standin::testing
