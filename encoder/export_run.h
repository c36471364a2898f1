#pragma once
// The plug-in's output entry: one whole export, from the host's job to a finalized MP4.
#include "abi/host_interface.h"

// True when writing began and the file was finished, also after an abort by the user
// or a sample the writer refused; false when the export could not start, when the
// writer could not finish the file, and for a job without its callbacks. Shows at most
// one of the two error messages. Lets no exception out: the host is C.
// beforeWriting, when given, runs once the export has begun and before the writer is
// made: the plug-in table's entry closes the settings window with it, which this layer
// cannot see, so that no one changes the settings under a running export.
bool RunExport(OutputJob* job, void (*beforeWriting)() = nullptr);
