#include <memory>

#include "host/file_audio_reader.h"
#include "host/file_video_reader.h"
#include "host/frame_source.h"

namespace {

struct FileTimeline {
  FileVideoReader video;
  FileAudioReader audio;
};

FileTimeline* Timeline(SourceHandle* handle) { return reinterpret_cast<FileTimeline*>(handle); }

SourceHandle* OpenFile(const SourceOptions& options, SourceTimeline* timeline, std::string* error) {
  auto file = std::make_unique<FileTimeline>();
  if (!file->video.Open(options.inputPath, error)) return nullptr;
  if (!file->audio.Open(options.inputPath, options.audioRate, options.audioChannels, file->video.startSeconds(),
                        error))
    return nullptr;
  *timeline = {file->video.width(), file->video.height(), file->video.rate(),   file->video.scale(),
               file->video.frameCount(), file->audio.rate(), file->audio.channels()};
  return reinterpret_cast<SourceHandle*>(file.release());
}

const uint8_t* FileVideo(SourceHandle* handle, int32_t frame) { return Timeline(handle)->video.Frame(frame); }

const int16_t* FileAudio(SourceHandle* handle, int32_t start, int32_t length, int32_t* read) {
  return Timeline(handle)->audio.Read(start, length, read);
}

void CloseFile(SourceHandle* handle) { delete Timeline(handle); }

}  // namespace

const FrameSource kFileSource = {
    .name = "input file",
    .open = OpenFile,
    .getVideo = FileVideo,
    .getAudio = FileAudio,
    .close = CloseFile,
};
