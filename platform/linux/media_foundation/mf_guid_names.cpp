/*
 * Turns a GUID into trace text by scanning a table of known GUIDs, with the braced hexadecimal
 * form as fallback. The table is built from the identifiers themselves, so a name cannot drift
 * from the constant it stands for.
 */
#include "platform/linux/media_foundation/mf_guid_names.h"

#include <cstdio>
#include <utility>

namespace standin {
namespace {

#define WL_NAMED(guid) \
  std::pair<const GUID*, const char*> { &guid, #guid }
const std::pair<const GUID*, const char*> kNames[] = {
    WL_NAMED(IID_IUnknown),
    WL_NAMED(IID_IMFAttributes),
    WL_NAMED(IID_IMFMediaType),
    WL_NAMED(IID_IMFMediaBuffer),
    WL_NAMED(IID_IMFSample),
    WL_NAMED(IID_IMFSinkWriter),
    WL_NAMED(MF_MT_MAJOR_TYPE),
    WL_NAMED(MF_MT_SUBTYPE),
    WL_NAMED(MF_MT_AUDIO_NUM_CHANNELS),
    WL_NAMED(MF_MT_AUDIO_SAMPLES_PER_SECOND),
    WL_NAMED(MF_MT_AUDIO_AVG_BYTES_PER_SECOND),
    WL_NAMED(MF_MT_AUDIO_BLOCK_ALIGNMENT),
    WL_NAMED(MF_MT_AUDIO_BITS_PER_SAMPLE),
    WL_NAMED(MF_MT_FRAME_SIZE),
    WL_NAMED(MF_MT_FRAME_RATE),
    WL_NAMED(MF_MT_INTERLACE_MODE),
    WL_NAMED(MF_MT_AVG_BITRATE),
    WL_NAMED(MF_MT_DEFAULT_STRIDE),
    WL_NAMED(MF_MT_MPEG2_PROFILE),
    WL_NAMED(MF_MT_AAC_AUDIO_PROFILE_LEVEL_INDICATION),
    WL_NAMED(MF_SINK_WRITER_DISABLE_THROTTLING),
    WL_NAMED(MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS),
    WL_NAMED(MFMediaType_Audio),
    WL_NAMED(MFMediaType_Video),
    WL_NAMED(MFVideoFormat_RGB24),
    WL_NAMED(MFVideoFormat_H264),
    WL_NAMED(MFAudioFormat_PCM),
    WL_NAMED(MFAudioFormat_AAC),
};
#undef WL_NAMED

}  // namespace

std::string GuidName(const GUID& guid) {
  // Compares values, not addresses, so a caller's own copy of a known GUID still gets its name.
  for (const auto& [known, name] : kNames)
    if (*known == guid) return name;
  // The fallback needs 39 bytes: 32 hex digits, 4 hyphens, 2 braces and the terminator. A longer
  // format needs a larger array, or snprintf cuts the text.
  char text[40];
  std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", guid.Data1, guid.Data2,
                guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  return text;
}

}  // namespace standin
