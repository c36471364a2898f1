#pragma once
#include <memory>

#include "platform/linux/ffmpeg/encoder_formats.h"
#include "platform/linux/ffmpeg/mp4_file.h"
#include "platform/linux/ffmpeg/stream_pipeline.h"

namespace standin {

// Opens the H.264 encoder and adds its track to `file`; the threads start with Start().
HRESULT CreateVideoPipeline(const VideoStreamFormat& format, VideoInputLayout layout, Throttle throttle, Mp4File& file,
                            std::unique_ptr<StreamPipeline>* pipeline);

}  // namespace standin
