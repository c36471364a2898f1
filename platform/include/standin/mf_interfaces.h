#pragma once
// Media Foundation for the Linux stand-in: the published names, GUID values and
// constants of the subset the plug-in calls. The interfaces carry only the methods
// the plug-in and the stand-in writer use; their order is of no concern on Linux.
//
// Every function and interface method below passes the stand-in's operation gate
// (platform/linux/operation_gate.h) before it does anything, under the name it is
// published by: "MFStartup", "IMFSinkWriter::WriteSample", "IMFMediaBuffer::Lock", and
// for attribute methods the interface the object was made as ("IMFAttributes::SetUINT32"
// on a store from MFCreateAttributes, "IMFMediaType::SetGUID" on a media type,
// "IMFSample::SetUINT32" on a sample). The IUnknown methods are one scheme for every
// object: "IUnknown::AddRef", "IUnknown::Release" and "IUnknown::QueryInterface", with
// the object's interface as the detail, e.g. "IUnknown::Release(IMFSample)". A failure
// the gate hands back is returned before any side effect; AddRef and Release, which
// cannot report one, count and trace but always do their work. The sink writer's own
// writes to its file pass the gate as "SinkWriter::FileWrite", so a test can make the
// disk fill up.
#include <cstdint>
#include "mf_results.h"
#include "win32_types.h"

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
typedef GUID IID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;

constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

#define WL_MF_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}
#define WL_MF_MEDIATYPE_GUID(name, format) \
  WL_MF_GUID(name, format, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71)

WL_MF_GUID(GUID_NULL, 0x00000000, 0x0000, 0x0000, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00);
WL_MF_GUID(IID_IUnknown, 0x00000000, 0x0000, 0x0000, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
WL_MF_GUID(IID_IMFAttributes, 0x2cd2d921, 0xc447, 0x44a7, 0xa1, 0x3c, 0x4a, 0xda, 0xbf, 0xc2, 0x47, 0xe3);
WL_MF_GUID(IID_IMFMediaType, 0x44ae0fa8, 0xea31, 0x4109, 0x8d, 0x2e, 0x4c, 0xae, 0x49, 0x97, 0xc5, 0x55);
WL_MF_GUID(IID_IMFMediaBuffer, 0x045fa593, 0x8799, 0x42b8, 0xbc, 0x8d, 0x89, 0x68, 0xc6, 0x45, 0x35, 0x07);
WL_MF_GUID(IID_IMFSample, 0xc40a00f2, 0xb93a, 0x4d80, 0xae, 0x8c, 0x5a, 0x1c, 0x63, 0x4f, 0x58, 0xe4);
WL_MF_GUID(IID_IMFSinkWriter, 0x3137f1cd, 0xfe5e, 0x4805, 0xa5, 0xd8, 0xfb, 0x47, 0x74, 0x48, 0xcb, 0x3d);
WL_MF_GUID(IID_IMFMediaSink, 0x6ef2a660, 0x47c0, 0x4666, 0xb1, 0x3d, 0xcb, 0xb7, 0x17, 0xf2, 0xfa, 0x2c);

WL_MF_GUID(MF_MT_MAJOR_TYPE, 0x48eba18e, 0xf8c9, 0x4687, 0xbf, 0x11, 0x0a, 0x74, 0xc9, 0xf9, 0x6a, 0x8f);
WL_MF_GUID(MF_MT_SUBTYPE, 0xf7e34c9a, 0x42e8, 0x4714, 0xb7, 0x4b, 0xcb, 0x29, 0xd7, 0x2c, 0x35, 0xe5);
WL_MF_GUID(MF_MT_AUDIO_NUM_CHANNELS, 0x37e48bf5, 0x645e, 0x4c5b, 0x89, 0xde, 0xad, 0xa9, 0xe2, 0x9b, 0x69, 0x6a);
WL_MF_GUID(MF_MT_AUDIO_SAMPLES_PER_SECOND, 0x5faeeae7, 0x0290, 0x4c31, 0x9e, 0x8a, 0xc5, 0x34, 0xf6, 0x8d, 0x9d, 0xba);
WL_MF_GUID(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, 0x1aab75c8, 0xcfef, 0x451c, 0xab, 0x95, 0xac, 0x03, 0x4b, 0x8e, 0x17,
           0x31);
WL_MF_GUID(MF_MT_AUDIO_BLOCK_ALIGNMENT, 0x322de230, 0x9eeb, 0x43bd, 0xab, 0x7a, 0xff, 0x41, 0x22, 0x51, 0x54, 0x1d);
WL_MF_GUID(MF_MT_AUDIO_BITS_PER_SAMPLE, 0xf2deb57f, 0x40fa, 0x4764, 0xaa, 0x33, 0xed, 0x4f, 0x2d, 0x1f, 0xf6, 0x69);
WL_MF_GUID(MF_MT_FRAME_SIZE, 0x1652c33d, 0xd6b2, 0x4012, 0xb8, 0x34, 0x72, 0x03, 0x08, 0x49, 0xa3, 0x7d);
WL_MF_GUID(MF_MT_FRAME_RATE, 0xc459a2e8, 0x3d2c, 0x4e44, 0xb1, 0x32, 0xfe, 0xe5, 0x15, 0x6c, 0x7b, 0xb0);
WL_MF_GUID(MF_MT_INTERLACE_MODE, 0xe2724bb8, 0xe676, 0x4806, 0xb4, 0xb2, 0xa8, 0xd6, 0xef, 0xb4, 0x4c, 0xcd);
WL_MF_GUID(MF_MT_AVG_BITRATE, 0x20332624, 0xfb0d, 0x4d9e, 0xbd, 0x0d, 0xcb, 0xf6, 0x78, 0x6c, 0x10, 0x2e);
WL_MF_GUID(MF_MT_DEFAULT_STRIDE, 0x644b4e48, 0x1e02, 0x4516, 0xb0, 0xeb, 0xc0, 0x1c, 0xa9, 0xd4, 0x9a, 0xc6);
WL_MF_GUID(MF_MT_MPEG2_PROFILE, 0xad76a80b, 0x2d5c, 0x4e0b, 0xb3, 0x75, 0x64, 0xe5, 0x20, 0x13, 0x70, 0x36);
WL_MF_GUID(MF_MT_AAC_AUDIO_PROFILE_LEVEL_INDICATION, 0x7632f0e6, 0x9538, 0x4d61, 0xac, 0xda, 0xea, 0x29, 0xc8, 0xc1,
           0x44, 0x56);
// Encoder settings a sink writer takes with an input type (IMFSinkWriter::SetInputMediaType's
// encoding parameters): the highest bitrate over the buffer, bits per second, and the
// buffer, bits.
WL_MF_GUID(CODECAPI_AVEncCommonMaxBitRate, 0x9651eae4, 0x39b9, 0x4ebf, 0x85, 0xef, 0xd7, 0xf4, 0x44, 0xec, 0x74, 0x65);
WL_MF_GUID(CODECAPI_AVEncCommonBufferSize, 0x0db96574, 0xb6a4, 0x4c8b, 0x81, 0x06, 0x37, 0x73, 0xde, 0x03, 0x10, 0xcd);
WL_MF_GUID(MF_SINK_WRITER_DISABLE_THROTTLING, 0x08b845d8, 0x2b74, 0x4afe, 0x9d, 0x53, 0xbe, 0x16, 0xd2, 0xd5, 0xae,
           0x4f);
WL_MF_GUID(MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS, 0xa634a91c, 0x822b, 0x41b9, 0xa4, 0x94, 0x4d, 0xe4, 0x64, 0x36,
           0x12, 0xb0);

WL_MF_GUID(MFMediaType_Audio, 0x73647561, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71);
WL_MF_GUID(MFMediaType_Video, 0x73646976, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71);
WL_MF_MEDIATYPE_GUID(MFVideoFormat_RGB24, 20);         // D3DFMT_R8G8B8
WL_MF_MEDIATYPE_GUID(MFVideoFormat_H264, 0x34363248);  // 'H264'
WL_MF_MEDIATYPE_GUID(MFAudioFormat_PCM, 0x0001);       // WAVE_FORMAT_PCM
WL_MF_MEDIATYPE_GUID(MFAudioFormat_AAC, 0x1610);       // WAVE_FORMAT_MPEG_HEAAC

#undef WL_MF_MEDIATYPE_GUID
#undef WL_MF_GUID

#define MF_SDK_VERSION 0x0002
#define MF_API_VERSION 0x0070
#define MF_VERSION ((MF_SDK_VERSION << 16) | MF_API_VERSION)
#define MFSTARTUP_NOSOCKET 0x1
#define MFSTARTUP_LITE MFSTARTUP_NOSOCKET
#define MFSTARTUP_FULL 0

enum MFVideoInterlaceMode { MFVideoInterlace_Unknown = 0, MFVideoInterlace_Progressive = 2 };
enum eAVEncH264VProfile {
  eAVEncH264VProfile_Base = 66,
  eAVEncH264VProfile_Main = 77,
  eAVEncH264VProfile_High = 100,
};

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

struct IMFAttributes : IUnknown {
  virtual HRESULT GetUINT32(REFGUID key, UINT32* value) = 0;
  virtual HRESULT GetUINT64(REFGUID key, UINT64* value) = 0;
  virtual HRESULT GetGUID(REFGUID key, GUID* value) = 0;
  virtual HRESULT SetUINT32(REFGUID key, UINT32 value) = 0;
  virtual HRESULT SetUINT64(REFGUID key, UINT64 value) = 0;
  virtual HRESULT SetGUID(REFGUID key, REFGUID value) = 0;
  virtual HRESULT GetCount(UINT32* count) = 0;

 protected:
  ~IMFAttributes() = default;
};

struct IMFMediaType : IMFAttributes {
 protected:
  ~IMFMediaType() = default;
};

struct IMFMediaBuffer : IUnknown {
  virtual HRESULT Lock(BYTE** buffer, DWORD* maxLength, DWORD* currentLength) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetCurrentLength(DWORD* length) = 0;
  virtual HRESULT SetCurrentLength(DWORD length) = 0;
  virtual HRESULT GetMaxLength(DWORD* length) = 0;

 protected:
  ~IMFMediaBuffer() = default;
};

struct IMFSample : IMFAttributes {
  virtual HRESULT GetSampleTime(LONGLONG* time) = 0;
  virtual HRESULT SetSampleTime(LONGLONG time) = 0;
  virtual HRESULT GetSampleDuration(LONGLONG* duration) = 0;
  virtual HRESULT SetSampleDuration(LONGLONG duration) = 0;
  virtual HRESULT GetBufferCount(DWORD* count) = 0;
  virtual HRESULT GetBufferByIndex(DWORD index, IMFMediaBuffer** buffer) = 0;
  virtual HRESULT AddBuffer(IMFMediaBuffer* buffer) = 0;

 protected:
  ~IMFSample() = default;
};

struct IMFByteStream;

typedef uint64_t QWORD;

// What IMFSinkWriter::GetStatistics reports for one stream; cb must be the structure's size.
struct MF_SINK_WRITER_STATISTICS {
  DWORD cb;
  LONGLONG llLastTimestampReceived;
  LONGLONG llLastTimestampEncoded;
  LONGLONG llLastTimestampProcessed;
  LONGLONG llLastStreamTickReceived;
  LONGLONG llLastSinkSampleRequest;
  QWORD qwNumSamplesReceived;
  QWORD qwNumSamplesEncoded;
  QWORD qwNumSamplesProcessed;
  QWORD qwNumStreamTicksReceived;
  DWORD dwByteCountQueued;
  QWORD qwByteCountProcessed;
  DWORD dwNumOutstandingSinkSampleRequests;
  DWORD dwAverageSampleRateReceived;
  DWORD dwAverageSampleRateEncoded;
  DWORD dwAverageSampleRateProcessed;
};

struct IMFMediaSink : IUnknown {
  virtual HRESULT Shutdown() = 0;

 protected:
  ~IMFMediaSink() = default;
};

// The stream index of IMFSinkWriter::GetServiceForStream that names the media sink itself.
enum { MF_SINK_WRITER_MEDIASINK = 0xffffffff };

struct IMFSinkWriter : IUnknown {
  virtual HRESULT AddStream(IMFMediaType* targetType, DWORD* streamIndex) = 0;
  virtual HRESULT SetInputMediaType(DWORD streamIndex, IMFMediaType* inputType, IMFAttributes* encodingParameters) = 0;
  virtual HRESULT BeginWriting() = 0;
  virtual HRESULT WriteSample(DWORD streamIndex, IMFSample* sample) = 0;
  virtual HRESULT Finalize() = 0;
  virtual HRESULT GetStatistics(DWORD streamIndex, MF_SINK_WRITER_STATISTICS* statistics) = 0;
  virtual HRESULT GetServiceForStream(DWORD streamIndex, REFGUID service, REFIID iid, void** object) = 0;

 protected:
  ~IMFSinkWriter() = default;
};

HRESULT MFStartup(ULONG version, DWORD flags);
HRESULT MFShutdown();
HRESULT MFCreateAttributes(IMFAttributes** attributes, UINT32 initialSize);
HRESULT MFCreateMediaType(IMFMediaType** type);
HRESULT MFCreateMemoryBuffer(DWORD maxLength, IMFMediaBuffer** buffer);
HRESULT MFCreateSample(IMFSample** sample);
HRESULT MFCreateSinkWriterFromURL(LPCWSTR url, IMFByteStream* byteStream, IMFAttributes* attributes,
                                  IMFSinkWriter** writer);
