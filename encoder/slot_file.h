#pragma once
// What lies in one of a target's temporary slots (encoder/temporary_name.h) before an
// export picks its own: nothing, another export's file that is being written, or a file
// no one holds, which a killed export left (or its user put there).
#include <cstdint>
#include <string>

#include "win32.h"

enum class SlotState {
  kFree,        // nothing there, or nothing this process can look at
  kInUse,       // open by another export (or anyone): never moved, replaced or removed
  kNotAFile,    // a folder, a link, a pipe or a device: left where it is, never taken or moved
  kEmpty,       // an empty plain file no one holds: taken over
  kKept,        // an MP4 that plays, or a plain file that cannot be read: kept
  kUnplayable,  // a plain file no one holds without a whole 'moov' and 'mdat': does not play
};

struct SlotFile {
  SlotState state = SlotState::kFree;
  uint64_t written = 0;  // last write, 100-ns units since 1601
};

SlotFile LookAtSlot(const std::basic_string<WCHAR>& path);

// Whether the top-level boxes of an MP4 of `size` bytes hold a whole index ('moov') and
// whole media data ('mdat'), which a player needs. `read` gives the 16 bytes at an offset
// (fewer near the end), false when it cannot.
template <class Read>
bool TopLevelBoxesPlay(uint64_t size, Read&& read) {
  bool index = false, media = false;
  for (uint64_t at = 0; at + 8 <= size && !(index && media);) {
    uint8_t header[16] = {};
    if (!read(at, header)) return false;
    uint64_t length = uint64_t(header[0]) << 24 | uint64_t(header[1]) << 16 | uint64_t(header[2]) << 8 | header[3];
    if (length == 1) {
      length = 0;
      for (int k = 8; k < 16; ++k) length = length << 8 | header[k];
    }
    // 0: the box runs to the end of the file, the size a writer never came back to fill in.
    if (length < 8 || length > size - at) return false;
    const std::string type(reinterpret_cast<const char*>(header) + 4, 4);
    index = index || type == "moov";
    media = media || type == "mdat";
    at += length;
  }
  return index && media;
}
