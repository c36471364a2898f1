#pragma once
// The stream formats the stand-in writer can produce, read from the caller's media
// types. Each check answers with the HRESULT the platform's writer gives for a type
// its encoders cannot take, and says why in one line for the writer's trace.
#include <string>
#include <variant>

#include "platform/linux/ffmpeg/encoder_formats.h"
#include "platform/linux/media_foundation/attribute_store.h"
#include "platform/linux/media_foundation/writer_rules.h"

namespace standin {

using StreamFormat = std::variant<VideoStreamFormat, AudioStreamFormat>;

// An H.264 or AAC output type, or MF_E_INVALIDMEDIATYPE with what was refused and the limit
// in `refusal`. The encoders' limits are checked here unless the rules put them at the
// input type.
HRESULT ReadOutputType(const AttributeStore& type, const WriterRules& rules, StreamFormat* format,
                       std::string* refusal);
// The encoder settings given with an input type: a picture stream takes a bitrate cap
// (CODECAPI_AVEncCommonMaxBitRate, the average when unsaid) over a buffer
// (CODECAPI_AVEncCommonBufferSize, in bytes) where the rules' rate control holds the average close.
void ReadEncodingParameters(const AttributeStore& parameters, const WriterRules& rules, StreamFormat* format);

// RGB24 input for an H.264 stream, 16-bit PCM for an AAC stream, or MF_E_INVALIDMEDIATYPE
// with the reason in `refusal`; where the rules put the encoders' limits here, an output
// no encoder takes answers first, with the rules' refusal.
HRESULT CheckInputType(const StreamFormat& output, const AttributeStore& type, const WriterRules& rules,
                       VideoInputLayout* layout, std::string* refusal);

}  // namespace standin
