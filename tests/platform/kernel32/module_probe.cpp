// A library with one function in it, for the GetModuleFileNameW tests to load from
// folders of their choosing.
extern "C" __attribute__((visibility("default"))) int ModuleProbe() { return 1; }
