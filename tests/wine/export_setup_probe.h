#pragma once
// What an export may expect of the platform it runs on: the plug-in's own set-up asked of
// the platform directly, step by step, and the end of the export that the answer calls
// for. Portable: the Wine test host asks Wine's Media Foundation, a Linux test asks the
// stand-in made to answer as a Wine would.
#include "abi/host_interface.h"
#include "mf.h"

// How far the platform takes the set-up.
enum class SetupReach {
  kNoStartup,       // MFStartup refused
  kNoWriter,        // MFCreateSinkWriterFromURL refused
  kStreamsRefused,  // a media type, a stream, an input type or BeginWriting refused
  kWriting,         // writing began
};

struct SetupAnswer {
  SetupReach reach;
  HRESULT result;  // the refusal, or S_OK once writing began
};

// Starts Media Foundation, makes a writer on job.savePath and declares the streams of
// job at the default settings, exactly as an export does; then finishes or releases the
// writer and shuts down. The caller removes the file the writer may have made.
SetupAnswer ProbeExportSetup(const OutputJob& job);

// The export of the same job on the same platform.
struct ExpectedExport {
  bool result;
  const WCHAR* message;  // the one message box's text; null: none
  bool pumped;           // the host's callbacks run and the file holds the frames
};

ExpectedExport ExpectedExportFor(SetupReach reach);

const char* NameOf(SetupReach reach);
