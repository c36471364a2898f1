// The stand-in's small media objects: start-up counting, attribute stores, buffers, samples.
#include <gtest/gtest.h>

#include "platform/testing/fault_control.h"
#include "platform/testing/media_control.h"
#include "tests/platform/media_foundation/media_test_support.h"

namespace {

using namespace media_test;
namespace control = standin::testing;

// MediaTest starts Media Foundation once before each body and at the end expects one matching
// shutdown and nothing left alive, so a body must keep that balance.
class MediaObjects : public MediaTest {};

TEST_F(MediaObjects, StartupsAreCountedAndAnUnmatchedShutdownFails) {
  EXPECT_EQ(control::LiveStartups(), 1);
  ASSERT_EQ(MFStartup(MF_VERSION, MFSTARTUP_FULL), S_OK);
  EXPECT_EQ(control::LiveStartups(), 2);
  EXPECT_EQ(MFShutdown(), S_OK);
  // A refused start-up must not be counted: the count stays at the fixture's 1, so a single
  // shutdown below brings it to 0.
  EXPECT_LT(MFStartup(0x10070 + 1, MFSTARTUP_FULL), 0);  // another API version
  EXPECT_EQ(control::LiveStartups(), 1);
  EXPECT_EQ(MFShutdown(), S_OK);
  // At 0 a further shutdown is refused, and the count stays at 0 instead of going to -1.
  EXPECT_EQ(MFShutdown(), MF_E_NOT_INITIALIZED);
  EXPECT_EQ(control::LiveStartups(), 0);
  // The fixture's TearDown calls MFShutdown and expects S_OK, so the start-up used up above is put
  // back.
  ASSERT_EQ(MFStartup(MF_VERSION, MFSTARTUP_FULL), S_OK);
}

TEST_F(MediaObjects, AttributesKeepTypedValuesAndReportWhatIsMissing) {
  Ref<IMFAttributes> store;
  // The 2 is a starting size, not a limit: three keys are stored below.
  ASSERT_EQ(MFCreateAttributes(store.Out(), 2), S_OK);
  EXPECT_EQ(store->SetUINT32(MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS, 1), S_OK);
  EXPECT_EQ(store->SetUINT64(MF_MT_FRAME_SIZE, (UINT64{1920} << 32) | 1080), S_OK);
  EXPECT_EQ(store->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_H264), S_OK);
  EXPECT_EQ(store->SetUINT32(MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS, 0), S_OK);  // replaces
  UINT32 count = 0, number = 9;
  UINT64 wide = 0;
  GUID guid{};
  EXPECT_EQ(store->GetCount(&count), S_OK);
  // Four setters ran on three distinct keys, so replacing a value must not add an entry.
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(store->GetUINT32(MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS, &number), S_OK);
  EXPECT_EQ(number, 0u);
  EXPECT_EQ(store->GetUINT64(MF_MT_FRAME_SIZE, &wide), S_OK);
  EXPECT_EQ(wide, (UINT64{1920} << 32) | 1080);
  EXPECT_EQ(store->GetGUID(MF_MT_SUBTYPE, &guid), S_OK);
  EXPECT_TRUE(guid == MFVideoFormat_H264);
  // This key exists but holds a 64-bit value, which is a different failure from a key that was
  // never set.
  EXPECT_EQ(store->GetUINT32(MF_MT_FRAME_SIZE, &number), MF_E_INVALIDTYPE);
  EXPECT_EQ(store->GetUINT32(MF_MT_AVG_BITRATE, &number), MF_E_ATTRIBUTENOTFOUND);
  Ref<IMFMediaType> type;
  ASSERT_EQ(MFCreateMediaType(type.Out()), S_OK);
  IMFAttributes* asAttributes = nullptr;
  ASSERT_EQ(type->QueryInterface(IID_IMFAttributes, reinterpret_cast<void**>(&asAttributes)), S_OK);
  // A successful QueryInterface adds a reference that no Ref holds, so it is released by hand;
  // type still keeps the object alive.
  asAttributes->Release();
  // Starting from a non-null pointer shows that a failed query clears it.
  void* nothing = &count;
  EXPECT_EQ(type->QueryInterface(IID_IMFSinkWriter, &nothing), E_NOINTERFACE);
  EXPECT_EQ(nothing, nullptr);
}

TEST_F(MediaObjects, CallsAreTracedByPublishedNamesAndAFailedSetterStoresNothing) {
  Ref<IMFMediaType> type;
  ASSERT_EQ(MFCreateMediaType(type.Out()), S_OK);
  control::StartTrace();
  // The 1 counts calls of this name alone, so the SetGUID and SetUINT64 calls made first do not
  // use up the fault.
  control::FailCall("IMFMediaType::SetUINT32", 1, E_OUTOFMEMORY);
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  type->SetUINT64(MF_MT_FRAME_RATE, (UINT64{30000} << 32) | 1001);
  EXPECT_EQ(type->SetUINT32(MF_MT_AVG_BITRATE, 8'000'000), E_OUTOFMEMORY);
  type.Reset();
  // The refused setter is listed too, because the call was made. A packed 64-bit rate is printed
  // as its high half, a colon and its low half.
  EXPECT_EQ(control::TakeTrace(), (std::vector<std::string>{
                                      "IMFMediaType::SetGUID(MF_MT_MAJOR_TYPE=MFMediaType_Video)",
                                      "IMFMediaType::SetUINT64(MF_MT_FRAME_RATE=30000:1001)",
                                      "IMFMediaType::SetUINT32(MF_MT_AVG_BITRATE=8000000)",
                                      "IUnknown::Release(IMFMediaType)",
                                  }));
  ASSERT_EQ(MFCreateMediaType(type.Out()), S_OK);
  control::FailCall("IMFMediaType::SetUINT32", 1, E_OUTOFMEMORY);
  type->SetUINT32(MF_MT_AVG_BITRATE, 1);
  UINT32 count = 9;
  EXPECT_EQ(type->GetCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
}

TEST_F(MediaObjects, BuffersAndSamplesHoldWhatTheCallerPutIn) {
  Ref<IMFMediaBuffer> buffer;
  ASSERT_EQ(MFCreateMemoryBuffer(16, buffer.Out()), S_OK);
  BYTE* data = nullptr;
  DWORD maxLength = 0, currentLength = 9;
  ASSERT_EQ(buffer->Lock(&data, &maxLength, &currentLength), S_OK);
  EXPECT_EQ(maxLength, 16u);
  EXPECT_EQ(currentLength, 0u);
  data[15] = 7;
  EXPECT_EQ(buffer->Unlock(), S_OK);
  EXPECT_EQ(buffer->Unlock(), E_FAIL);
  // Lengths up to and including the 16 allocated bytes are accepted, so 17 is the first one
  // refused.
  EXPECT_EQ(buffer->SetCurrentLength(17), E_INVALIDARG);
  EXPECT_EQ(buffer->SetCurrentLength(16), S_OK);

  Ref<IMFSample> sample;
  ASSERT_EQ(MFCreateSample(sample.Out()), S_OK);
  LONGLONG time = 0;
  EXPECT_LT(sample->GetSampleTime(&time), 0);
  ASSERT_EQ(sample->AddBuffer(buffer.get()), S_OK);
  EXPECT_EQ(sample->SetSampleTime(333'333), S_OK);
  EXPECT_EQ(sample->SetSampleDuration(333'334), S_OK);
  buffer.Reset();  // the sample keeps its own reference
  DWORD buffers = 0;
  EXPECT_EQ(sample->GetBufferCount(&buffers), S_OK);
  EXPECT_EQ(buffers, 1u);
  ASSERT_EQ(sample->GetBufferByIndex(0, buffer.Out()), S_OK);
  DWORD length = 0;
  EXPECT_EQ(buffer->GetCurrentLength(&length), S_OK);
  EXPECT_EQ(length, 16u);
  EXPECT_EQ(sample->GetSampleTime(&time), S_OK);
  EXPECT_EQ(time, 333'333);
  EXPECT_EQ(sample->GetSampleDuration(&time), S_OK);
  EXPECT_EQ(time, 333'334);
  // Objects are counted, not references: the buffer is held by both the test and the sample, yet
  // adds only one.
  EXPECT_EQ(control::LiveMediaObjects(), 2);
}

TEST_F(MediaObjects, AReleasedBufferServesTheNextOfItsSize) {
  constexpr DWORD kFrame = 2 * 2 * 3;  // a 2x2 picture
  BYTE* first = nullptr;
  {
    // The inner scope ends this buffer's life before the next request; first is kept only as an
    // address to compare.
    Ref<IMFMediaBuffer> buffer;
    ASSERT_EQ(MFCreateMemoryBuffer(kFrame, buffer.Out()), S_OK);
    ASSERT_EQ(buffer->Lock(&first, nullptr, nullptr), S_OK);
    buffer->Unlock();
  }
  const long fresh = control::FreshBufferBlocks();
  Ref<IMFMediaBuffer> again, other;
  BYTE* second = nullptr;
  ASSERT_EQ(MFCreateMemoryBuffer(kFrame, again.Out()), S_OK);
  ASSERT_EQ(again->Lock(&second, nullptr, nullptr), S_OK);
  EXPECT_EQ(second, first);
  EXPECT_EQ(control::FreshBufferBlocks(), fresh);
  // One that is still held is not handed out twice; another size is a block of its own.
  Ref<IMFMediaBuffer> third;
  BYTE* thirdBytes = nullptr;
  ASSERT_EQ(MFCreateMemoryBuffer(kFrame, third.Out()), S_OK);
  ASSERT_EQ(third->Lock(&thirdBytes, nullptr, nullptr), S_OK);
  EXPECT_NE(thirdBytes, second);
  ASSERT_EQ(MFCreateMemoryBuffer(kFrame + 1, other.Out()), S_OK);
  // The two new blocks are third's, because again still holds the earlier 12-byte block, and
  // other's, because 13 bytes is another size.
  EXPECT_EQ(control::FreshBufferBlocks(), fresh + 2);
}

TEST_F(MediaObjects, ASamplesOwnReferencesAreNotCallsOfTheCaller) {
  Ref<IMFMediaBuffer> buffer;
  Ref<IMFSample> sample;
  ASSERT_EQ(MFCreateMemoryBuffer(4, buffer.Out()), S_OK);
  ASSERT_EQ(MFCreateSample(sample.Out()), S_OK);
  control::StartTrace();
  // Were the sample's release of its buffer a gated call, this would throw from a destructor.
  control::ThrowOnCall("IUnknown::Release", 3);
  ASSERT_EQ(sample->AddBuffer(buffer.get()), S_OK);
  buffer.Reset();
  // This drops the last reference to the sample, which then lets go of the buffer. That is a third
  // release, but the trace lists only the caller's two.
  sample.Reset();
  EXPECT_EQ(control::TakeTrace(), (std::vector<std::string>{"IMFSample::AddBuffer", "IUnknown::Release(IMFMediaBuffer)",
                                                            "IUnknown::Release(IMFSample)"}));
}

}  // namespace
