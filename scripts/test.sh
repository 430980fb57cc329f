#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the normal build, the
# AddressSanitizer + UndefinedBehaviorSanitizer build, the ThreadSanitizer
# build of the threaded tests, and a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
p2p_install_packages "${P2P_PACKAGES[@]}"

jobs=$(nproc)
run_ctest() {  # build dir, extra ctest arguments
  local dir=$1; shift
  (cd "$dir" && xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure -j "$jobs" --timeout 600 "$@")
}

echo "== normal build"
cmake -S . -B build/normal -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DP2P_BENCH=ON
cmake --build build/normal -j "$jobs"
run_ctest build/normal

echo "== address and undefined-behaviour sanitizers"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DP2P_SANITIZE=ON
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build/asan

echo "== thread sanitizer (threaded tests)"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DP2P_TSAN=ON
cmake --build build/tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 run_ctest build/tsan -L threads --no-tests=ignore

echo "== fuzz targets (short runs)"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DP2P_FUZZ=ON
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
