#pragma once
// The words of wavelark-export's --help around its options, laid out by host/help_layout.h.
#include <string>

// Above the options: what the program does, paragraphs apart by a blank line.
extern const char kExportHelpDescription[];

// Below them: the settings and their keys, the writer's limits, examples, what an
// existing output, a stop and the exit status mean.
std::string ExportHelpFooter();
