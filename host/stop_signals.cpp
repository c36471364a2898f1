#include "host/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t kLastWordsBytes = 8192;

std::atomic<int> gFirstSignal{0};
std::atomic<int> gSignalCount{0};

// Two buffers, so that the handler never reads one that the main thread is rewriting;
// which one is current and its length change together, as length * 2 + index.
char gLastWords[2][kLastWordsBytes];
std::atomic<size_t> gLastWordsState{0};

const char kFinishing[] = "wavelark-export: finishing the file; a third signal ends at once\n";

void WriteAll(const char* text, size_t length) {
  while (length > 0) {
    const ssize_t n = write(STDERR_FILENO, text, length);
    if (n <= 0) return;
    text += n;
    length -= static_cast<size_t>(n);
  }
}

void OnStopSignal(int signal) {
  int expected = 0;
  gFirstSignal.compare_exchange_strong(expected, signal);
  const int count = ++gSignalCount;
  if (count == 2) WriteAll(kFinishing, sizeof kFinishing - 1);
  if (count < 3) return;
  const size_t state = gLastWordsState.load();
  WriteAll(gLastWords[state % 2], state / 2);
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

void SetLastWords(const std::string& line) {
  const size_t next = 1 - gLastWordsState.load() % 2;
  const size_t length = std::min(line.size(), kLastWordsBytes);
  std::memcpy(gLastWords[next], line.data(), length);
  gLastWordsState.store(length * 2 + next);
}
