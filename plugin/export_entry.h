#pragma once
// The plug-in table's export entry: the export run, which closes an open settings window
// as it begins, so that the settings cannot change under it.
#include "abi/host_interface.h"

bool ExportEntry(OutputJob* job);
