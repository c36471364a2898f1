#pragma once
// The files of one export target: the plug-in has the writer fill `<name>.partial.mp4`
// beside the target and puts it in the target's place once the file is finished; the
// writer holds an exclusive flock on it all the while. That lock tells whether another
// export writes there now.
#include <sys/types.h>

#include <optional>
#include <string>

// `clip.mp4` -> `clip.partial.mp4` in the same folder, by the plug-in's own rule.
std::string PartialPathFor(const std::string& target);

struct OtherExport {
  pid_t pid;            // 0 when the lock's owner cannot be told
  std::string command;  // its command name, empty when unknown
};

// The export that holds the lock on target's partial file now, if any. Testing the lock
// takes it for an instant when nobody holds it, as the writer itself would.
std::optional<OtherExport> ExportWritingTo(const std::string& target);

// "another export (wavelark-export, process 4242) is writing /x/clip.mp4"
std::string DescribeOtherExport(const OtherExport& other, const std::string& target);
