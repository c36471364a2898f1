#pragma once
// A timeline the stand-in editor can export: what it tells the OutputJob and how its
// frames and sound are fetched. Each kind of source is one module behind this table.
#include <cstdint>
#include <string>

struct SourceOptions {
  std::string inputPath;  // empty: the built-in timeline
  int32_t width = 1920;   // pixels, built-in timeline only
  int32_t height = 1080;
  int32_t rate = 30;      // frame-rate numerator, built-in timeline only
  int32_t scale = 1;      // frame-rate denominator
  int32_t inputRate = 0;  // timeline rate for an input file; 0: the file's own
  int32_t inputScale = 1;
  int32_t fitWidth = 0;  // an input file's picture is scaled into this box, aspect kept; 0: its own
  int32_t fitHeight = 0;
  int64_t startUs = 0;   // the part of an input file's timeline exported
  int64_t lengthUs = 0;  // 0: to its end
  int32_t frameCount = 300;
  int32_t audioRate = 0;      // Hz; 0: the source's own (48,000 for the built-in timeline)
  int32_t audioChannels = 0;  // 0: the source's own (2 for the built-in timeline)
};

struct SourceTimeline {
  int32_t width;
  int32_t height;
  int32_t rate;
  int32_t scale;
  int32_t frameCount;
  int32_t audioRate;      // Hz
  int32_t audioChannels;  // interleaved
  std::string note;       // what the source did to make the timeline, said on its line
  std::string warning;    // what the user should know about the result; empty: nothing
  bool silent = false;    // the source has no sound: the timeline's sound is silence
};

struct SourceHandle;

struct FrameSource {
  const char* name;
  // Null with a one-line reason in error when the source cannot be opened.
  SourceHandle* (*open)(const SourceOptions& options, SourceTimeline* timeline, std::string* error);
  // height rows of width*3 bytes (blue, green, red), bottom row first; null when the
  // frame does not exist. A frame that exists always has a picture, if need be the one
  // before. The block of one call stays valid through the next call.
  const uint8_t* (*getVideo)(SourceHandle* source, int32_t frame);
  // Interleaved signed 16-bit samples from sample frame start; read gets how many sample
  // frames exist there (fewer at the end), null past the end. Valid until the next call.
  const int16_t* (*getAudio)(SourceHandle* source, int32_t start, int32_t length, int32_t* read);
  // After the export: what the timeline did not get as the file holds it (pictures that
  // did not decode, frames held over, the file changed meanwhile), one line; empty: none.
  std::string (*shortfall)(SourceHandle* source);
  void (*close)(SourceHandle* source);
};

extern const FrameSource kBuiltinSource;
extern const FrameSource kFileSource;
