#include "platform/linux/common/operation_gate.h"
#include "platform/linux/media_foundation/buffer_blocks.h"
#include "platform/linux/media_foundation/mf_live_counts.h"
#include "standin/mf_interfaces.h"

namespace standin {

MediaLiveCounts& LiveCounts() {
  static MediaLiveCounts counts;  // atomics only: nothing to destroy when the library unloads
  return counts;
}

}  // namespace standin

HRESULT MFStartup(ULONG version, DWORD flags) {
  if (const HRESULT gate = standin::EnterOperationWith(
          "MFStartup", [&] { return "version=" + std::to_string(version) + ",flags=" + std::to_string(flags); });
      FAILED(gate))
    return gate;
  // A caller built against another API version is refused, as the platform does.
  if ((version & 0xffff) != MF_API_VERSION) return E_INVALIDARG;
  ++standin::LiveCounts().startups;
  return S_OK;
}

HRESULT MFShutdown() {
  if (const HRESULT gate = standin::EnterOperation("MFShutdown"); FAILED(gate)) return gate;
  int live = standin::LiveCounts().startups.load();
  do {
    if (live <= 0) return MF_E_NOT_INITIALIZED;
  } while (!standin::LiveCounts().startups.compare_exchange_weak(live, live - 1));
  if (live == 1) standin::FreeBufferBlocks();
  return S_OK;
}
