#!/usr/bin/env bash
# Installs what building and running the client need, builds the client and
# starts it. Arguments are passed to the client (for example --configurator).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
p2p_install_packages "${P2P_RUN_PACKAGES[@]}"

cmake -S . -B build/normal -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DP2P_TESTS=OFF -DP2P_BENCH=OFF
cmake --build build/normal -j "$(nproc)" --target korvelconnect
exec build/normal/app/korvelconnect "$@"
