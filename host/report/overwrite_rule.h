#pragma once
// What to do when the output file is already there, as ffmpeg's command-line tool does
// it: asked on a terminal, refused otherwise, unless -y or -n decided beforehand.
#include <string>

enum class OverwriteRule {
  kAsk,     // neither option: ask on a terminal, refuse without one
  kAlways,  // -y, --overwrite
  kNever,   // -n, --no-overwrite
};

enum class OverwriteDecision {
  kWrite,    // no file there, or replacing it is agreed
  kRefused,  // the file stays; `reason` says why
  kStopped,  // a stop signal came while the question waited for an answer
};

struct OverwriteOutcome {
  OverwriteDecision decision;
  std::string reason;
};

// `terminal`: standard input and standard error are both a terminal, so a question can
// be seen and answered. The question goes to standard error, the answer is a line read
// from standard input: y or yes (any case) replaces the file, anything else keeps it.
OverwriteOutcome DecideOverwrite(const std::string& path, OverwriteRule rule, bool terminal);
