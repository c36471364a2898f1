/*
 * Tells who holds a flock, and how that process stands, from the kernel's text files under /proc.
 * Each call reads afresh, and a file that cannot be read gives 0, an empty name or false.
 */
#include "host/report/lock_owner.h"

#include <sys/sysmacros.h>

#include <cstdio>
#include <fstream>
#include <sstream>

pid_t FlockOwner(const struct stat& file) {
  std::ifstream locks("/proc/locks");
  char wanted[64];
  // Device numbers are hexadecimal and the inode decimal, as the kernel prints them: 8, 17 and
  // 1234 give 08:11:1234.
  std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(file.st_dev), minor(file.st_dev),
                static_cast<unsigned long long>(file.st_ino));
  std::string line;
  while (std::getline(locks, line)) {
    // "1: FLOCK  ADVISORY  WRITE 4242 08:01:1234 0 EOF"; waiters carry "->" and hold nothing.
    std::istringstream fields(line);
    std::string id, kind, mode, access, device;
    long long pid = 0;
    if (!(fields >> id >> kind) || kind == "->" || kind != "FLOCK") continue;
    if (!(fields >> mode >> access >> pid >> device)) continue;
    if (device == wanted && pid > 0) return static_cast<pid_t>(pid);
  }
  return 0;
}

std::string CommandOf(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

bool Suspended(pid_t pid) {
  // "4242 (name) T ...": the state follows the name, which may itself hold blanks.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  // The last parenthesis ends the name even when the name holds one itself; the state letter
  // stands two characters on.
  const size_t end = text.rfind(')');
  return end != std::string::npos && end + 2 < text.size() && (text[end + 2] == 'T' || text[end + 2] == 't');
}
