#!/usr/bin/env bash
# Installs what building and running the client need, builds the client and
# starts it. Arguments are passed to the client (for example --configurator).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
p2p_install_packages "${P2P_RUN_PACKAGES[@]}"

# Warnings stay warnings here (build/normal may come from the test command,
# which turns them into errors): another compiler may warn about more.
cmake -S . -B build/normal -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DP2P_TESTS=OFF -DP2P_BENCH=OFF -DP2P_WERROR=OFF
cmake --build build/normal -j "$(nproc)" --target korvelconnect
exec build/normal/app/korvelconnect "$@"
