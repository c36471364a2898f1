#pragma once
// SIGINT, SIGTERM and SIGHUP ask the export to stop: isAbort answers true from then on,
// and the plug-in finishes the file with the frames handed over so far. The second signal
// says that the file is being finished; the third ends the process at once.
#include <string>

// First thing in main, so that no signal finds the default action in place. A signal
// that was ignored when the program started (nohup, a background job) stays ignored.
// SIGXFSZ is ignored too: a write past the file size limit then fails like one on a full
// disk, and the export ends through its own failure path instead of a kill. So is
// SIGPIPE: a reader of the output that went away (`| head`) leaves the export to finish,
// and only what would have been shown to it is lost.
void InstallStopSignals();

bool StopRequested();
// The first stop signal received, 0 while there was none.
int StopSignal();
// 128 + the first stop signal, as a shell reports a process ended by it.
int StopExitCode();
// "Ctrl-C", "SIGTERM" or "SIGHUP (the terminal was closed)".
std::string StopCause();

// Where the signals' lines go: standard error, or the descriptor it was while standard
// error is held back (host/held_messages.h).
void SendStopLinesTo(int fd);

// The line the third signal writes to standard error before the process ends. Copied
// here, since the handler can only write text that is already in place.
void SetLastWords(const std::string& line);
// The same, but once `target` is no longer the file it is now (another file took its
// place, or one appeared there), the third signal writes `onceReplaced` instead.
void SetLastWords(const std::string& line, const std::string& target, const std::string& onceReplaced);
