#pragma once
#include <memory>

#include "platform/linux/ffmpeg/encoder_formats.h"
#include "platform/linux/ffmpeg/mp4_file.h"
#include "platform/linux/ffmpeg/stream_pipeline.h"

namespace standin {

// Opens the AAC encoder and adds its track to `file`; the thread starts with Start().
HRESULT CreateAudioPipeline(const AudioStreamFormat& format, Throttle throttle, Mp4File& file,
                            std::unique_ptr<StreamPipeline>* pipeline);

}  // namespace standin
