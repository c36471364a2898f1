/*
 * Loads a plug-in library, drives a three-frame export and the settings summary through its
 * function table, then unloads it; a step that fails leaves its flag false, and a failed load
 * returns with all four false.
 */
#include "tests/reliability/library_cycle.h"

#include <dlfcn.h>

#include <string>

#include "abi/host_interface.h"
#include "tests/support/fake_host.h"
#include "tests/support/mp4_probe.h"

namespace reliability {

Cycle LoadExportUnload(const std::filesystem::path& library, const std::filesystem::path& output) {
  Cycle cycle;
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return cycle;
  const auto get = reinterpret_cast<GetOutputPluginTableFunction>(dlsym(handle, "GetOutputPluginTable"));
  const OutputPluginTable* table = get ? get() : nullptr;
  cycle.loaded = table != nullptr;
  if (table) {
    // The host, the path and the summary are finished with before dlclose, after which pointers
    // into the library may dangle.
    pump_test::EventLog log;
    pump_test::FakeHost host(log, 32, 24, 30, 1, 3, 48000, 2);
    const std::u16string path = output.u16string();
    host.job.savePath = path.c_str();
    cycle.exported = table->runExport(&host.job) && mp4_probe::Probe(output.string()).video.times.size() == 3;
    const WCHAR* summary = table->describeSettings();
    cycle.described = summary != nullptr && summary[0] != 0;
  }
  cycle.unloaded = dlclose(handle) == 0;
  return cycle;
}

}  // namespace reliability
