#include "tests/support/scratch_folder.h"

#include <random>

namespace fs = std::filesystem;

// create_directory makes the folder only when no such name exists, so a name that
// another test or process holds is passed over instead of shared.
ScratchFolder::ScratchFolder(const std::string& label) {
  std::random_device seed;
  std::mt19937_64 names(seed());
  do {
    path_ = fs::temp_directory_path() / ("wavelark-" + label + "-" + std::to_string(names()));
  } while (!fs::create_directory(path_));
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // A test may have taken the write permission away; give it back so the folder goes.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (const auto& entry : fs::recursive_directory_iterator(path_, ignored))
    if (entry.is_directory(ignored))
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}
