// CoInitializeEx and CoUninitialize of the stand-in ole32.
#include "platform/linux/common/operation_gate.h"
#include "platform/linux/ole32/thread_com.h"
#include "standin/ole32.h"

namespace standin {

// Each thread has its own state, starting at count 0 and kNone, so callers need no lock.
ThreadComState& ThisThreadCom() {
  thread_local ThreadComState state;
  return state;
}

}  // namespace standin

HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit) {
  using standin::ComModel;
  // COINIT_MULTITHREADED is 0, so only the absence of the apartment bit can select it.
  const ComModel asked = (coInit & COINIT_APARTMENTTHREADED) ? ComModel::kApartment : ComModel::kMultithreaded;
  if (const HRESULT gate = standin::EnterOperationWith(
          "CoInitializeEx", [&] { return asked == ComModel::kApartment ? "apartment" : "multithreaded"; });
      FAILED(gate))
    return gate;
  constexpr DWORD kKnown = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;
  if (reserved != nullptr || (coInit & ~kKnown) != 0) return E_INVALIDARG;
  standin::ThreadComState& thread = standin::ThisThreadCom();
  // The model is fixed while the count is above 0; a refused call adds nothing to the count, so it
  // must not be paired with CoUninitialize.
  if (thread.count > 0 && thread.model != asked) return RPC_E_CHANGED_MODE;
  thread.model = asked;
  // Two calls in a row give S_OK then S_FALSE, and both need a CoUninitialize.
  return ++thread.count == 1 ? S_OK : S_FALSE;
}

void CoUninitialize(void) {
  // A planned failure has nothing to fail: the call is only counted and traced.
  static_cast<void>(standin::EnterOperation("CoUninitialize"));
  standin::ThreadComState& thread = standin::ThisThreadCom();
  // Without this stop an extra call would leave -1, and the next CoInitializeEx would reach 0 and
  // answer S_FALSE.
  if (thread.count == 0) return;
  if (--thread.count == 0) thread.model = standin::ComModel::kNone;
}
