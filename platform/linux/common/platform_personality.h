#pragma once
// Which platform the stand-in answers as, for the whole process: the sink writer's rows
// (platform/linux/media_foundation/writer_rules.h) and kernel32's answers where Windows
// and Linux differ (paths past MAX_PATH). WAVELARK_PLATFORM=windows in the environment,
// or a test's choice (platform/testing/writer_personality.h). Never chosen at build time.
#include <optional>
#include <string_view>

#include "standin/writer_limits.h"

namespace standin {

WriterPersonality ProcessPersonality();
// A test's choice from now on; nullopt: the environment's again.
void ChoosePersonality(std::optional<WriterPersonality> personality);

// The longest path, in UTF-16 units, that Windows takes without the `\\?\` prefix
// (MAX_PATH less its terminating null). A library cannot opt its process into longer ones.
inline constexpr size_t kLongestShortPath = 259;
// Under the Windows personality, a path past kLongestShortPath without `\\?\`; under the
// FFmpeg one never (Linux takes it).
bool RefusedAsTooLong(std::u16string_view path);

}  // namespace standin
