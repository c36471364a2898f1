#pragma once
// Who holds a flock, as the kernel lists it in /proc/locks.
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

// The process that /proc/locks names for a flock on this file; 0 when none is listed
// (another pid namespace shows no pid we could use).
pid_t FlockOwner(const struct stat& file);

// The process's command name, empty when unknown.
std::string CommandOf(pid_t pid);

// The process is stopped (Ctrl-Z, SIGSTOP) and holds what it holds until it goes on.
bool Suspended(pid_t pid);
