#pragma once
// The plug-in's output entry: one whole export, from the host's job to a finalized MP4.
#include "base/host_interface.h"

// True once writing had begun and the frames were pumped (also after an abort by the
// user); false when the export could not start. Shows at most one of the two error
// messages. Lets no exception out: the host is C.
bool RunExport(OutputJob* job);
