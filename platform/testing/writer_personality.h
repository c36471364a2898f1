#pragma once
// Test control for the stand-in writer's personality (Linux only). Writers made after the
// call follow it; WAVELARK_PLATFORM=windows chooses the Windows one for a whole process.
#include "standin/writer_limits.h"

namespace standin::testing {

void SetWriterPersonality(WriterPersonality personality);
// Back to what the environment chose.
void ResetWriterPersonality();

}  // namespace standin::testing
