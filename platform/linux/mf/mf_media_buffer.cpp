/*
 * Implements IMFMediaBuffer over one heap block whose capacity is fixed at creation.
 * MFCreateMemoryBuffer allocates the block and hands the caller the object with its first
 * reference; the caller fills it through Lock and states how much is valid with SetCurrentLength.
 * BytesOf reaches the same bytes without locking. The block is freed with the object, when the
 * last Release deletes it.
 */
#include <memory>
#include <new>

#include "platform/linux/mf/mf_media_buffer.h"
#include "platform/linux/mf/mf_media_object.h"

namespace {

class MemoryBuffer final : public standin::MediaObject<IMFMediaBuffer> {
 public:
  MemoryBuffer(std::unique_ptr<BYTE[]> bytes, DWORD maxLength) : bytes_(std::move(bytes)), maxLength_(maxLength) {}

  standin::BufferBytes Bytes() const { return {bytes_.get(), currentLength_}; }

  HRESULT Lock(BYTE** buffer, DWORD* maxLength, DWORD* currentLength) override {
    if (const HRESULT gate = standin::EnterOperation("IMFMediaBuffer::Lock"); FAILED(gate)) return gate;
    if (buffer == nullptr) return E_POINTER;
    *buffer = bytes_.get();
    if (maxLength) *maxLength = maxLength_;
    if (currentLength) *currentLength = currentLength_;
    // Locks nest and give out the same pointer; the count pairs them with Unlock and does not keep
    // other callers out.
    ++locks_;
    return S_OK;
  }

  HRESULT Unlock() override {
    if (const HRESULT gate = standin::EnterOperation("IMFMediaBuffer::Unlock"); FAILED(gate)) return gate;
    // An Unlock with no successful Lock left to match fails and leaves the count at zero.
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
    if (const HRESULT gate = standin::EnterOperationWith("IMFMediaBuffer::SetCurrentLength",
                                                         [&] { return std::to_string(length); });
        FAILED(gate))
      return gate;
    // The length may equal the capacity but not pass it, which keeps Bytes inside the block.
    // Writing through Lock does not change it: it stays 0 until set here.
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
  std::unique_ptr<BYTE[]> bytes_;
  DWORD maxLength_;
  DWORD currentLength_ = 0;
  int locks_ = 0;
};

}  // namespace

// A maxLength of 0 is accepted: one byte is allocated, but the buffer reports a capacity of 0.
HRESULT MFCreateMemoryBuffer(DWORD maxLength, IMFMediaBuffer** buffer) {
  if (const HRESULT gate =
          standin::EnterOperationWith("MFCreateMemoryBuffer", [&] { return std::to_string(maxLength); });
      FAILED(gate))
    return gate;
  if (buffer == nullptr) return E_POINTER;
  *buffer = nullptr;
  // Left uninitialised, as the platform's are: the caller fills what it uses.
  std::unique_ptr<BYTE[]> bytes(new (std::nothrow) BYTE[maxLength == 0 ? 1 : maxLength]);
  if (!bytes) return E_OUTOFMEMORY;
  *buffer = new (std::nothrow) MemoryBuffer(std::move(bytes), maxLength);
  return *buffer ? S_OK : E_OUTOFMEMORY;
}

std::optional<standin::BufferBytes> standin::BytesOf(IMFMediaBuffer* buffer) {
  // Null and buffers of another class both fail the cast and give nullopt. No reference is taken
  // here.
  const auto* ours = dynamic_cast<const MemoryBuffer*>(buffer);
  if (ours == nullptr) return std::nullopt;
  return ours->Bytes();
}
