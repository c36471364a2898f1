// GetModuleFileNameW of the stand-in kernel32. A module is named by any address inside
// it (the loader glue passes the library's base address, as a Windows HMODULE is);
// a null module is the program.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/linux/common/operation_gate.h"
#include "platform/linux/kernel32/module_path_override.h"
#include "standin/kernel32.h"
#include "standin/utf16_conversion.h"

namespace {

std::string ProgramPath() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  return length > 0 && static_cast<size_t>(length) < sizeof path ? std::string(path, static_cast<size_t>(length))
                                                                 : std::string();
}

// The file of the mapping that starts at `start`, from /proc/self/maps: "start-end perms
// offset device inode path", the path running to the end of the line.
std::string MappedFilePath(uintptr_t start) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    char* rest = nullptr;
    if (std::strtoull(line.c_str(), &rest, 16) != start || *rest != '-') continue;
    const size_t path = line.find('/');
    return path == std::string::npos ? std::string() : line.substr(path);
  }
  return {};
}

// Absolute Linux path of the file mapped at `address`, or empty when no module holds it.
std::string LinuxModulePath(HMODULE module) {
  if (module == nullptr) return ProgramPath();
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(module, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr) return {};
  // The program's own map has no name.
  if (map->l_name == nullptr || map->l_name[0] == '\0') return ProgramPath();
  if (map->l_name[0] == '/') return map->l_name;
  // Opened by a relative name, which the current folder may no longer resolve: the
  // kernel's map of the process names the file absolutely.
  return MappedFilePath(reinterpret_cast<uintptr_t>(info.dli_fbase));
}

}  // namespace

DWORD GetModuleFileNameW(HMODULE module, LPWSTR filename, DWORD size) {
  const HRESULT gate = standin::EnterOperation("GetModuleFileNameW");
  if (size == 0 || filename == nullptr) return 0;
  filename[0] = 0;
  if (FAILED(gate)) return 0;
  const auto chosen = standin::ModulePathOverride();
  const std::string linuxPath = chosen ? *chosen : LinuxModulePath(module);
  if (linuxPath.empty()) return 0;
  std::u16string path = standin::FromUtf8(linuxPath);
  std::replace(path.begin(), path.end(), u'/', u'\\');
  // Cut to the buffer like Windows: size - 1 units and the NUL, and the result is size.
  const size_t copied = std::min<size_t>(path.size(), size - 1);
  std::copy_n(path.data(), copied, filename);
  filename[copied] = 0;
  return path.size() < size ? static_cast<DWORD>(path.size()) : size;
}
