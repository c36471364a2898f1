#pragma once
// The export's sink writer and its two streams, up to the start of writing. Each call
// gives the platform's own answer, so the export and a check of a platform ask the
// same questions in the same order.
#include "abi/host_interface.h"
#include "encoder/encode_plan.h"
#include "mf.h"

// Makes a sink writer for a new file at savePath, with hardware transforms allowed and
// throttling off when the attribute store can be had (without both otherwise). On
// failure *writer is null.
HRESULT CreateSinkWriter(const WCHAR* savePath, IMFSinkWriter** writer);

// Declares the H.264 and AAC streams and their RGB24 and PCM inputs and begins writing.
// S_OK once writing has begun; otherwise the first failure of a media type, a stream, an
// input type or BeginWriting, after which nothing more was asked. Setter results are not
// looked at: the writer's answer to the finished type decides.
HRESULT DeclareStreams(const OutputJob& job, const EncodePlan& plan, IMFSinkWriter* writer, DWORD* videoStreamIndex,
                       DWORD* audioStreamIndex);
