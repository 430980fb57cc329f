#!/usr/bin/env bash
# Fails, naming each file and line, when a C++ file of the repository is not
# as the repository's .clang-format writes it. The formatter is the one of
# Debian 12 (clang-format-14): another version may lay the same code out
# differently.
#   usage: format-check.sh [file ...]   (default: every *.cpp and *.h that git tracks)
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=${P2P_CLANG_FORMAT:-clang-format-14}
if [ $# -gt 0 ]; then
  printf '%s\0' "$@"
else
  git ls-files -z -- '*.cpp' '*.h'
fi | xargs -0 --no-run-if-empty "$formatter" --dry-run --Werror
