#pragma once
// The export's progress on standard error: on a terminal one line that redraws itself,
// otherwise a plain line every few seconds.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

// "frame 120/300  40%  85.2 fps  elapsed 0:01  remaining 0:02"; done is the number of
// frames finished. Before the rate is known the remaining time reads "--:--".
std::string FormatProgress(int32_t done, int32_t total, double elapsedSeconds);

// h:mm:ss from one hour on, m:ss below it.
std::string FormatClock(double seconds);

class ProgressLine {
 public:
  // out null: nothing is shown, and the time is kept all the same.
  ProgressLine(std::FILE* out, bool terminal);
  // now: the output frame about to be made; the frames before it are done.
  void Show(int32_t now, int32_t total);
  // The closing line: done frames of total in the time since the first Show.
  void Finish(int32_t done, int32_t total);
  double ElapsedSeconds() const;

 private:
  using Clock = std::chrono::steady_clock;
  // Nothing more is written once a write failed: the reader went away.
  void Write(const std::string& text);
  std::FILE* out_;
  bool closed_ = false;
  bool terminal_;
  bool started_ = false;
  Clock::time_point start_;
  Clock::time_point lastDrawn_;
};
