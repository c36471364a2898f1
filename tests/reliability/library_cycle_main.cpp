// A few load-export-unload cycles of the library named first, writing into the folder
// named second, for a leak checker to watch: exits 0 when every cycle was whole.
#include <cstdio>
#include <filesystem>

#include "tests/reliability/library_cycle.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s LIBRARY FOLDER\n", argv[0]);
    return 2;
  }
  constexpr int kCycles = 2;
  for (int i = 0; i < kCycles; ++i)
    if (!reliability::LoadExportUnload(argv[1], std::filesystem::path(argv[2]) / "cycle.mp4").Whole()) {
      std::fprintf(stderr, "cycle %d was not whole\n", i);
      return 1;
    }
  return 0;
}
