/*
 * Turns frame counts and elapsed time into a progress line. The first Show starts the clock that
 * all later rates are measured from; further calls print only when the interval for a terminal or
 * a log has passed, while Finish prints regardless of it.
 */
#include "host/run/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A terminal line redrawn more often than this only costs time; a log line less often
// looks hung.
constexpr double kTerminalInterval = 0.1;
constexpr double kLogInterval = 5.0;

}  // namespace

std::string FormatClock(double seconds) {
  // Rounded before it is split, so 59.6 seconds gives 1:00 and not 0:60.
  long long whole = std::llround(std::max(0.0, seconds));
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

std::string FormatProgress(int32_t done, int32_t total, double elapsedSeconds) {
  double fraction = total > 0 ? static_cast<double>(done) / total : 0.0;
  double fps = elapsedSeconds > 0.0 ? done / elapsedSeconds : 0.0;
  // 120 of 300 frames in 2 seconds is 60 fps, which leaves 180 / 60 = 3 seconds, "0:03".
  std::string remaining = fps > 0.0 ? FormatClock((total - done) / fps) : "--:--";
  char text[160];
  // The percentage is rounded down: 299 of 300 shows 99%, and 100% waits for the last frame.
  std::snprintf(text, sizeof text, "frame %d/%d  %3d%%  %.1f fps  elapsed %s  remaining %s", done, total,
                static_cast<int>(std::floor(fraction * 100.0)), fps, FormatClock(elapsedSeconds).c_str(),
                remaining.c_str());
  return text;
}

ProgressLine::ProgressLine(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

double ProgressLine::ElapsedSeconds() const {
  return started_ ? std::chrono::duration<double>(Clock::now() - start_).count() : 0.0;
}

void ProgressLine::Show(int32_t now, int32_t total) {
  Clock::time_point t = Clock::now();
  if (!started_) {
    started_ = true;
    start_ = t;
    lastDrawn_ = t;
    if (out_ != nullptr && terminal_) Write("\r" + FormatProgress(0, total, 0.0) + "\x1b[K");
    return;
  }
  double sinceDrawn = std::chrono::duration<double>(t - lastDrawn_).count();
  // lastDrawn_ moves only past this point, so skipped calls do not push the next line further
  // away.
  if (out_ == nullptr || sinceDrawn < (terminal_ ? kTerminalInterval : kLogInterval)) return;
  lastDrawn_ = t;
  std::string line = FormatProgress(now, total, ElapsedSeconds());
  // The escape sequence clears what a longer earlier line left to the right.
  Write(terminal_ ? "\r" + line + "\x1b[K" : line + "\n");
}

void ProgressLine::Finish(int32_t done, int32_t total) {
  if (out_ == nullptr) return;
  std::string line = FormatProgress(done, total, ElapsedSeconds());
  Write(terminal_ ? "\r" + line + "\x1b[K\n" : line + "\n");
}

void ProgressLine::Write(const std::string& text) {
  if (closed_) return;
  closed_ = std::fputs(text.c_str(), out_) == EOF || std::fflush(out_) != 0;
}
