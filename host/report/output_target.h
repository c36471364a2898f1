#pragma once
// The files of one export target: the plug-in has the writer fill `<name>.partial.mp4`
// beside the target (a short `~wl<hex>.mp4` where that name would pass Windows' length
// limit; encoder/temporary_name.h) and puts it in the target's place once the file is
// finished; the writer holds a flock on it all the while. That lock tells whether
// another export writes there now.
#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// `clip.mp4` -> `clip.partial.mp4` in the same folder, by the plug-in's own rule.
std::string PartialPathFor(const std::string& target);

struct OtherExport {
  pid_t pid;            // 0 when the lock's owner cannot be told
  std::string command;  // its command name, empty when unknown
};

// The export that holds the lock on one of target's temporary files now, if any: the
// plug-in writes in the first slot no other export writes in, so an export to the same
// target may write in any of them. Testing a lock takes it for an instant when nobody
// holds it, as the writer itself would.
std::optional<OtherExport> ExportWritingTo(const std::string& target);

// The temporary file of target's that this process's writer holds now: the one its
// export writes, once the writer is made.
std::optional<std::string> SlotThisProcessWrites(const std::string& target);

// "another export (wavelark-export, process 4242) is writing /x/clip.mp4"
std::string DescribeOtherExport(const OtherExport& other, const std::string& target);

// The finished file that replaced an earlier one at target gets that file's permission
// bits, as the settings file keeps its own when rewritten: a new file would take the
// umask's. Never set-user-ID, set-group-ID or sticky: those were given to the earlier
// program, not to a video. (Its hard links cannot follow: a replacement is a new file.)
void KeepEarlierMode(const std::string& target, const struct stat& earlier);

// A plain file at the target's temporary name before an export, which the plug-in keeps
// under the first free `<stem>.partial-N.mp4` (an empty one it simply takes over; what is
// no plain file it leaves where it is). Of the unfinished files that do not play, the
// plug-in keeps only the newest.
struct FileInTheWay {
  std::string path;
  std::string aside;                 // where the plug-in will keep it
  std::string what;                  // "it plays, 12.3 s" or "it does not play"
  std::vector<std::string> earlier;  // the files in the other slots before the export
};
std::optional<FileInTheWay> LookForFileInTheWay(const std::string& target);
// After the export: "clip.partial.mp4 was in the way (it plays, 12.3 s); it is kept as
// clip.partial-1.mp4", with "; removed, as older unfinished files that did not play:
// clip.partial-2.mp4" when the plug-in removed some; nothing when it moved nothing.
std::optional<std::string> DescribeFileSetAside(const FileInTheWay& file);

// The target's temporary files before an export, to tell afterwards which one, if any,
// the export left: one that was not there, or not as it is now, and that no other export
// holds. A file the plug-in moved aside is the same file under another name, not this
// export's.
struct SlotsBefore {
  std::vector<struct stat> files;
};
SlotsBefore LookAtSlots(const std::string& target);
std::optional<std::string> SlotLeftSince(const std::string& target, const SlotsBefore& before);
