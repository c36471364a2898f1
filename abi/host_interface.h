#pragma once
// The ABI between the host editor and the plug-in: the two records that cross the
// boundary and the host's callbacks. Integers are 32-bit, pointers 64-bit, text is
// NUL-terminated UTF-16. The host owns OutputJob and everything its callbacks return.
#include <cstddef>
#include <cstdint>

#include "wchar_type.h"

// Window and instance handles, the same opaque types the platform's headers declare.
struct HWND__;
struct HINSTANCE__;

extern "C" {

// frame: source frame index; format: 0. Returns height rows of width*3 bytes,
// bottom row first, or null when the frame is unavailable.
typedef void* (*GetVideoCallback)(int32_t frame, uint32_t format);
// start, length: sample frames; read: preset to 0 by the caller, set to the frames
// delivered; format: 1. Returns interleaved signed 16-bit samples, or null.
typedef void* (*GetAudioCallback)(int32_t start, int32_t length, int32_t* read, uint32_t format);
// Nonzero ends the export.
typedef bool (*IsAbortCallback)();
// now: output frame index; total: output frame count.
typedef void (*ShowProgressCallback)(int32_t now, int32_t total);

struct OutputJob {
  int32_t unused0;        // the editor's: never read by the plug-in; wavelark-export passes 0
  int32_t width;          // pixels
  int32_t height;         // pixels
  int32_t rate;           // frame-rate numerator
  int32_t scale;          // frame-rate denominator
  int32_t frameCount;     // source frames
  int32_t audioRate;      // Hz
  int32_t audioChannels;  // interleaved channels
  void* unused32;         // the editor's: never read by the plug-in; wavelark-export passes null
  const WCHAR* savePath;  // the file to create
  GetVideoCallback getVideo;
  GetAudioCallback getAudio;
  IsAbortCallback isAbort;
  ShowProgressCallback showProgress;
};

// true when the export's file was finished (also when aborted); false when the export
// could not start or its file could not be finished.
typedef bool (*RunExportEntry)(OutputJob* job);
// true when the settings window was shown or was already open.
typedef bool (*ShowSettingsEntry)(HWND__* hostWindow, HINSTANCE__* instance);
// The summary line, owned by the plug-in, valid until the next call.
typedef const WCHAR* (*DescribeSettingsEntry)();

struct OutputPluginTable {
  // 3 in the plug-in's table, a value whose meaning is the editor's: neither the plug-in
  // nor wavelark-export reads it. The four bytes after it are zero padding.
  int32_t flags;
  const WCHAR* name;
  const WCHAR* filter;  // label, NUL, pattern, NUL, NUL
  const WCHAR* information;
  RunExportEntry runExport;
  ShowSettingsEntry showSettings;
  DescribeSettingsEntry describeSettings;
};

typedef const OutputPluginTable* (*GetOutputPluginTableFunction)();

}  // extern "C"

#if INTPTR_MAX == INT64_MAX
static_assert(sizeof(bool) == 1);
static_assert(offsetof(OutputPluginTable, flags) == 0);
static_assert(offsetof(OutputPluginTable, name) == 8);
static_assert(offsetof(OutputPluginTable, filter) == 16);
static_assert(offsetof(OutputPluginTable, information) == 24);
static_assert(offsetof(OutputPluginTable, runExport) == 32);
static_assert(offsetof(OutputPluginTable, showSettings) == 40);
static_assert(offsetof(OutputPluginTable, describeSettings) == 48);
static_assert(sizeof(OutputPluginTable) == 56);

static_assert(offsetof(OutputJob, width) == 4);
static_assert(offsetof(OutputJob, height) == 8);
static_assert(offsetof(OutputJob, rate) == 12);
static_assert(offsetof(OutputJob, scale) == 16);
static_assert(offsetof(OutputJob, frameCount) == 20);
static_assert(offsetof(OutputJob, audioRate) == 24);
static_assert(offsetof(OutputJob, audioChannels) == 28);
static_assert(offsetof(OutputJob, unused32) == 32);
static_assert(offsetof(OutputJob, savePath) == 40);
static_assert(offsetof(OutputJob, getVideo) == 48);
static_assert(offsetof(OutputJob, getAudio) == 56);
static_assert(offsetof(OutputJob, isAbort) == 64);
static_assert(offsetof(OutputJob, showProgress) == 72);
static_assert(sizeof(OutputJob) == 80);
#endif
