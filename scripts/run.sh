#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the client.
# Arguments are passed to the client (for example --configurator).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
p2p_install_packages "${P2P_PACKAGES[@]}"

cmake -S . -B build/normal -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/normal -j "$(nproc)"

client=build/normal/app/korvelconnect
if [ -x "$client" ]; then
  exec "$client" "$@"
fi
echo "The toolkit is built; the client itself is not built yet."
