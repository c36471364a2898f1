#pragma once
// The writer's side of standin/writer_report.h.
#include "standin/win32_types.h"

namespace standin {

// Writes the failure's reason to the host's report descriptor, when the host gave one.
void ReportWriterFailure(HRESULT result);

}  // namespace standin
