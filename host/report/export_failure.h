#pragma once
// The one line after an export that did not give a whole file at the target: what
// happened, and where the user's work is (the finished file, when it could not replace
// the target; the earlier file at the target, when there was one).
#include <sys/stat.h>

#include <string>
#include <vector>

#include "host/report/output_target.h"

// The target as it was before the export, to tell afterwards whether it is untouched.
struct TargetBefore {
  bool existed = false;
  struct stat info {};
};
TargetBefore LookAtTarget(const std::string& target);

struct FailedExport {
  std::string target;  // absolute
  TargetBefore before;
  SlotsBefore slots;                       // the temporary files before the export, to find the one it left
  std::string temporary;                   // the one its writer held, or the first before it held one
  bool writingBegan = false;               // the plug-in had asked for a frame's progress
  bool finished = false;                   // RunExport was true: the file was put in place, read-back failed
  std::string cause;                       // known already (the read-back's error); empty: found here
  std::vector<std::string> writerReasons;  // what the writer reported of its failures
};

// Without "wavelark-export: " and without the line end.
std::string ExplainFailedExport(const FailedExport& failed);
