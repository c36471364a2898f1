#include "host/run/stop_signals.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t kLastWordsBytes = 8192;

std::atomic<int> gFirstSignal{0};
std::atomic<int> gSignalCount{0};

// What the third signal says, with the file whose change makes it say the other line.
struct LastWords {
  char line[kLastWordsBytes];
  size_t length;
  char onceReplaced[kLastWordsBytes];
  size_t onceReplacedLength;
  char target[kLastWordsBytes];  // empty: nothing is watched
  bool targetExisted;
  struct stat before;
};

// Two of them, so that the handler never reads one that the main thread is rewriting;
// the index of the current one.
LastWords gLastWords[2];
std::atomic<size_t> gLastWordsIndex{0};

const char kFinishing[] = "wavelark-export: finishing the file; a third signal ends at once\n";

std::atomic<int> gStopLinesFd{STDERR_FILENO};

void WriteAll(const char* text, size_t length) {
  while (length > 0) {
    const ssize_t n = write(gStopLinesFd.load(), text, length);
    if (n <= 0) return;
    text += n;
    length -= static_cast<size_t>(n);
  }
}

// stat only, which a handler may call.
bool Replaced(const LastWords& words) {
  if (words.target[0] == '\0') return false;
  struct stat now {};
  const bool exists = stat(words.target, &now) == 0;
  if (!exists || !words.targetExisted) return exists;
  const struct stat& before = words.before;
  return now.st_dev != before.st_dev || now.st_ino != before.st_ino || now.st_size != before.st_size ||
         now.st_mtim.tv_sec != before.st_mtim.tv_sec || now.st_mtim.tv_nsec != before.st_mtim.tv_nsec;
}

size_t CopyText(const std::string& text, char* to) {
  const size_t length = std::min(text.size(), kLastWordsBytes - 1);
  std::memcpy(to, text.data(), length);
  to[length] = '\0';
  return length;
}

void OnStopSignal(int signal) {
  int expected = 0;
  gFirstSignal.compare_exchange_strong(expected, signal);
  const int count = ++gSignalCount;
  if (count == 2) WriteAll(kFinishing, sizeof kFinishing - 1);
  if (count < 3) return;
  const LastWords& words = gLastWords[gLastWordsIndex.load()];
  if (Replaced(words))
    WriteAll(words.onceReplaced, words.onceReplacedLength);
  else
    WriteAll(words.line, words.length);
  // Ended by the signal itself, so the parent sees how the process ended.
  ::signal(signal, SIG_DFL);
  raise(signal);
}

bool IgnoredAtStart(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
  // Writes and waits in the plug-in's threads go on undisturbed; waits of our own that a
  // signal must cut short use poll, which is never restarted.
  action.sa_flags = SA_RESTART;
  for (int signal : kStopSignals)
    if (!IgnoredAtStart(signal)) sigaction(signal, &action, nullptr);
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  SetLastWords("wavelark-export: ended at once; nothing was exported\n");
}

bool StopRequested() { return gFirstSignal.load() != 0; }
int StopSignal() { return gFirstSignal.load(); }
int StopExitCode() { return 128 + gFirstSignal.load(); }

std::string StopCause() {
  switch (gFirstSignal.load()) {
    case SIGINT:
      return "Ctrl-C";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP (the terminal was closed)";
    default:
      return "a signal";
  }
}

void SendStopLinesTo(int fd) { gStopLinesFd.store(fd); }

void SetLastWords(const std::string& line) { SetLastWords(line, std::string(), std::string()); }

void SetLastWords(const std::string& line, const std::string& target, const std::string& onceReplaced) {
  const size_t next = 1 - gLastWordsIndex.load();
  LastWords& words = gLastWords[next];
  words.length = CopyText(line, words.line);
  words.onceReplacedLength = CopyText(onceReplaced, words.onceReplaced);
  CopyText(target, words.target);
  words.targetExisted = !target.empty() && stat(target.c_str(), &words.before) == 0;
  gLastWordsIndex.store(next);
}
