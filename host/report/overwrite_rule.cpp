#include "host/report/overwrite_rule.h"

#include <poll.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/run/stop_signals.h"

namespace {

enum class Answer { kYes, kNo, kStopped };

// One line from standard input, read a byte at a time so that nothing after it is taken
// from whoever reads the input next. The wait looks at the stop flag ten times a second,
// since a signal that lands just before poll would not wake it.
Answer ReadAnswer() {
  std::string line;
  for (;;) {
    if (StopRequested()) return Answer::kStopped;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, 100);
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    char c = 0;
    const ssize_t n = ready > 0 ? read(STDIN_FILENO, &c, 1) : -1;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') break;
    line += c;
  }
  // A closed terminal ends the input as it sends SIGHUP.
  if (StopRequested()) return Answer::kStopped;
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return strcasecmp(line.c_str(), "y") == 0 || strcasecmp(line.c_str(), "yes") == 0 ? Answer::kYes : Answer::kNo;
}

}  // namespace

OverwriteOutcome DecideOverwrite(const std::string& path, OverwriteRule rule, bool terminal) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || rule == OverwriteRule::kAlways) return {OverwriteDecision::kWrite, {}};
  if (rule == OverwriteRule::kNever) return {OverwriteDecision::kRefused, path + " exists; not replaced (-n)"};
  if (!terminal)
    return {OverwriteDecision::kRefused, path + " exists; pass -y to replace it, or choose another name with -o"};
  std::fprintf(stderr, "wavelark-export: %s exists; overwrite? [y/N] ", path.c_str());
  std::fflush(stderr);
  switch (ReadAnswer()) {
    case Answer::kYes:
      return {OverwriteDecision::kWrite, {}};
    case Answer::kStopped:
      std::fputc('\n', stderr);
      return {OverwriteDecision::kStopped, {}};
    case Answer::kNo:
      break;
  }
  return {OverwriteDecision::kRefused, path + " exists; not replaced"};
}
