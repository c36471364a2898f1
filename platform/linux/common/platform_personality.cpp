/*
 * Picks the writer personality for the whole process: a stored choice wins, otherwise the
 * environment is read afresh at each call.
 */
#include "platform/linux/common/platform_personality.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace standin {
namespace {

// Lies outside the enum's values, 0 and 1, which share the atomic with it.
constexpr int kFromEnvironment = -1;
std::atomic<int> chosen{kFromEnvironment};

WriterPersonality FromEnvironment() {
  const char* value = std::getenv("WAVELARK_PLATFORM");
  // Case matters: "Windows", like an unset variable, gives kFfmpeg.
  return value && std::strcmp(value, "windows") == 0 ? WriterPersonality::kWindows : WriterPersonality::kFfmpeg;
}

}  // namespace

WriterPersonality ProcessPersonality() {
  const int personality = chosen.load();
  return personality == kFromEnvironment ? FromEnvironment() : static_cast<WriterPersonality>(personality);
}

void ChoosePersonality(std::optional<WriterPersonality> personality) {
  // An empty optional hands the decision back to the environment.
  chosen.store(personality ? static_cast<int>(*personality) : kFromEnvironment);
}

bool RefusedAsTooLong(std::u16string_view path) {
  // A path of exactly kLongestShortPath units still passes.
  return ProcessPersonality() == WriterPersonality::kWindows && path.size() > kLongestShortPath &&
         path.substr(0, 4) != u"\\\\?\\";
}

}  // namespace standin
