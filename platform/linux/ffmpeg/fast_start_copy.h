#pragma once
// The finished file made from the fragmented one: every packet copied, nothing
// decoded, into an ordinary MP4 whose index comes before the media data, so a player
// starts at once even over a network (fast start).
#include <cstdint>
#include <vector>

#include "standin/win32_types.h"

struct AVFormatContext;

namespace standin {

// Where a track's presentation ends, in its time base: the time of the picture or sound
// shown last, and that time plus its duration.
struct TrackEnd {
  int64_t lastShown = 0;
  int64_t end = 0;
};

// Copies the whole fragmented MP4 at `fragmentedFd` (its tracks as `written` set them
// up, ending at `trackEnds` in their time bases) into `outputFd` from its start and
// syncs it to the disk. Both descriptors stay the caller's.
HRESULT WriteFastStartCopy(const AVFormatContext* written, const std::vector<TrackEnd>& trackEnds, int fragmentedFd,
                           int outputFd);

}  // namespace standin
