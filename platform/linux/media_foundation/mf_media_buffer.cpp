/*
 * Implements media buffers over blocks borrowed from the block pool. A block is taken before its
 * buffer object exists and goes back when the last reference to that object is dropped. Callers
 * come in through the gated interface methods, while BytesOf reads the same state without the
 * gate.
 */
#include <new>

#include "platform/linux/media_foundation/buffer_blocks.h"
#include "platform/linux/media_foundation/mf_media_buffer.h"
#include "platform/linux/media_foundation/mf_media_object.h"

namespace {

class MemoryBuffer final : public standin::MediaObject<IMFMediaBuffer>, public standin::CountedMemory {
 public:
  MemoryBuffer(BYTE* block, DWORD maxLength) : bytes_(block), maxLength_(maxLength) {}
  // The pool matches blocks by exact byte count and works out their real size from it, so this
  // must be the length the block was taken with, not the current length.
  ~MemoryBuffer() override { standin::GiveBufferBlock(bytes_, maxLength_); }

  // Reports the current length rather than the capacity, so a reader sees no bytes until
  // SetCurrentLength has been called.
  standin::BufferBytes Bytes() { return {bytes_, currentLength_, this}; }

  // Holds taken without the gate: the writer's own, not the caller's calls.
  void HoldMemory() override { Hold(); }
  void DropMemory() override { Drop(); }

  HRESULT Lock(BYTE** buffer, DWORD* maxLength, DWORD* currentLength) override {
    if (const HRESULT gate = standin::EnterOperation("IMFMediaBuffer::Lock"); FAILED(gate)) return gate;
    if (buffer == nullptr) return E_POINTER;
    *buffer = bytes_;
    if (maxLength) *maxLength = maxLength_;
    if (currentLength) *currentLength = currentLength_;
    // Locks nest: every call hands out the same pointer and needs its own Unlock.
    ++locks_;
    return S_OK;
  }

  HRESULT Unlock() override {
    if (const HRESULT gate = standin::EnterOperation("IMFMediaBuffer::Unlock"); FAILED(gate)) return gate;
    if (locks_ == 0) return E_FAIL;
    --locks_;
    return S_OK;
  }

  HRESULT GetCurrentLength(DWORD* length) override {
    if (const HRESULT gate = standin::EnterOperation("IMFMediaBuffer::GetCurrentLength"); FAILED(gate)) return gate;
    if (length == nullptr) return E_POINTER;
    *length = currentLength_;
    return S_OK;
  }

  HRESULT SetCurrentLength(DWORD length) override {
    if (const HRESULT gate =
            standin::EnterOperationWith("IMFMediaBuffer::SetCurrentLength", [&] { return std::to_string(length); });
        FAILED(gate))
      return gate;
    // The full capacity is allowed: with a maximum of 4096, 4096 is accepted, while 4097 is
    // refused and the old length stays.
    if (length > maxLength_) return E_INVALIDARG;
    currentLength_ = length;
    return S_OK;
  }

  HRESULT GetMaxLength(DWORD* length) override {
    if (const HRESULT gate = standin::EnterOperation("IMFMediaBuffer::GetMaxLength"); FAILED(gate)) return gate;
    if (length == nullptr) return E_POINTER;
    *length = maxLength_;
    return S_OK;
  }

 private:
  BYTE* const bytes_;
  const DWORD maxLength_;
  DWORD currentLength_ = 0;
  int locks_ = 0;
};

}  // namespace

HRESULT MFCreateMemoryBuffer(DWORD maxLength, IMFMediaBuffer** buffer) {
  if (const HRESULT gate =
          standin::EnterOperationWith("MFCreateMemoryBuffer", [&] { return std::to_string(maxLength); });
      FAILED(gate))
    return gate;
  if (buffer == nullptr) return E_POINTER;
  *buffer = nullptr;
  // Left as the last user left it, as the platform's are: the caller fills what it uses.
  BYTE* block = standin::TakeBufferBlock(maxLength);
  if (!block) return E_OUTOFMEMORY;
  *buffer = new (std::nothrow) MemoryBuffer(block, maxLength);
  // Without an object there is no destructor to return the block, so it goes back here.
  if (*buffer == nullptr) standin::GiveBufferBlock(block, maxLength);
  return *buffer ? S_OK : E_OUTOFMEMORY;
}

std::optional<standin::BufferBytes> standin::BytesOf(IMFMediaBuffer* buffer) {
  // The cast gives null for a foreign buffer and for a null pointer alike, so both end as nullopt.
  auto* ours = dynamic_cast<MemoryBuffer*>(buffer);
  if (ours == nullptr) return std::nullopt;
  return ours->Bytes();
}
