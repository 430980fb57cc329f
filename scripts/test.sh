#!/usr/bin/env bash
# Installs what is missing, checks that every C++ file is formatted as
# .clang-format says, builds and runs every test: the normal build, the
# AddressSanitizer + UndefinedBehaviorSanitizer build, the ThreadSanitizer
# build of the threaded tests, and a short run of each fuzz target. Before
# building, the package guard checks that every Debian package the builds use
# is named in scripts/deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
p2p_install_packages "${P2P_TEST_PACKAGES[@]}"
p2p_generate_locales "${P2P_TEST_LOCALES[@]}"

jobs=$(nproc)
# Every test build fails on a compiler warning in the project's code.
configure() {  # build dir, extra cmake arguments
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DP2P_WERROR=ON "$@" >/dev/null
}
run_ctest() {  # build dir, extra ctest arguments
  local dir=$1; shift
  (cd "$dir" && xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure -j "$jobs" --timeout 600 "$@")
}

echo "== format"
bash scripts/format-check.sh

echo "== configure"
configure build/client -DCMAKE_BUILD_TYPE=RelWithDebInfo -DP2P_TESTS=OFF -DP2P_BENCH=OFF
configure build/normal -DCMAKE_BUILD_TYPE=RelWithDebInfo -DP2P_TESTS=ON -DP2P_BENCH=ON
configure build/asan -DCMAKE_BUILD_TYPE=Debug -DP2P_SANITIZE=ON
configure build/tsan -DCMAKE_BUILD_TYPE=Debug -DP2P_TSAN=ON
CC=clang CXX=clang++ configure build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DP2P_FUZZ=ON

echo "== package guard"
# The client's own build and run time need only the run list; everything the
# tests, benchmarks and fuzz targets use must come from the test list.
python3 scripts/package-guard.py --packages "${P2P_RUN_PACKAGES[@]}" --files "${P2P_RUN_FILES[@]}" -- build/client
python3 scripts/package-guard.py --packages "${P2P_TEST_PACKAGES[@]}" --programs "${P2P_TEST_PROGRAMS[@]}" \
  -- build/normal build/asan build/tsan build/fuzz

echo "== normal build"
cmake --build build/normal -j "$jobs"
run_ctest build/normal

echo "== address and undefined-behaviour sanitizers"
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build/asan

echo "== thread sanitizer (threaded tests)"
cmake --build build/tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 run_ctest build/tsan -L threads --no-tests=ignore

echo "== fuzz targets (short runs)"
cmake --build build/fuzz -j "$jobs"
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=fuzz/corpus/${name#fuzz_}
  mkdir -p "build/fuzz/work/$name"
  echo "-- $name"
  "$target" -max_total_time=15 -rss_limit_mb=2048 "build/fuzz/work/$name" \
    $( [ -d "$corpus" ] && echo "$corpus" ) 2>&1 | tail -n 2
done

echo "== all test builds passed"
