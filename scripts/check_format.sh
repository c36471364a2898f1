#!/usr/bin/env bash
# Fails when a C++ file of the tree is not as .clang-format lays it out, naming each file
# and line. The layout is Debian 12's clang-format 14's; another version may lay some
# lines out otherwise. Mend with: git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "format: every C++ file is laid out as .clang-format says"
