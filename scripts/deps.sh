#!/usr/bin/env bash
# The Debian packages that building, running and testing need, and the
# installer that adds what is missing. Sourced by the other scripts.
#
# Every package that the build, the client at run time, the tests, the
# benchmarks, the fuzz targets or the packaging use is named here: the test
# command's package guard (scripts/package-guard.py) fails on anything the
# build finds that these lists do not bring in.
set -euo pipefail

# Building and running the client.
P2P_RUN_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libssl-dev libcurl4-openssl-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  # GdkPixbuf's SVG loader: the build draws the client's pictures (SVG) into the PNG that the
  # program holds, so the client needs it to be built, not to run; it is here because
  # scripts/run.sh builds the client from this list.
  librsvg2-common
)

# Files that building or running the client loads without linking them: the
# SVG loader, which the picture-drawing build tool (svgtopng) loads.
P2P_RUN_FILES=(
  '/usr/lib/*/gdk-pixbuf-2.0/2.10.0/loaders/libpixbufloader-svg.so'
)

# Testing, benchmarking, fuzzing, packaging and screenshots, on top of the above.
P2P_TEST_PACKAGES=(
  "${P2P_RUN_PACKAGES[@]}"
  python3 git
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  clang-format-14  # the format check: the version pinned, as another may lay code out differently
  llvm lld  # the archiver, linker and binary tools that CMake picks for the clang (fuzz) build
  libxmlrpc-c++8-dev libpugixml-dev libtinyxml2-dev
  xvfb xauth dbus-x11 at-spi2-core
  iproute2 libx11-dev libxtst-dev
  locales
  imagemagick xdotool trayer
  desktop-file-utils man-db dpkg-dev file lintian
)

# The programs that the test command and the tests start, checked by the
# package guard like the files the build uses.
P2P_TEST_PROGRAMS=(
  cmake ninja c++ cc clang clang++ clang-format-14 python3 git
  xvfb-run Xvfb xauth dbus-launch unshare ip localedef
  import xdotool trayer desktop-file-validate man groff dpkg-shlibdeps file cpack dpkg-deb lintian gzip
)

# The locales that the tests switch to (number texts must ignore them).
P2P_TEST_LOCALES=(fr_FR.UTF-8)

p2p_sudo() {
  if [ "$(id -u)" -ne 0 ]; then sudo "$@"; else "$@"; fi
}

p2p_install_packages() {
  local missing=()
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  p2p_sudo apt-get update -q
  p2p_sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Generates each locale that is not there yet (Debian's locales package).
p2p_generate_locales() {
  local wanted=()
  for l in "$@"; do
    local short=${l/UTF-8/utf8}
    locale -a 2>/dev/null | grep -qx "$short" || wanted+=("$l")
  done
  [ ${#wanted[@]} -eq 0 ] && return 0
  echo "Generating locales: ${wanted[*]}"
  for l in "${wanted[@]}"; do
    p2p_sudo sed -i "s/^# *\(${l} .*\)/\1/" /etc/locale.gen
    grep -q "^${l} " /etc/locale.gen || echo "${l} UTF-8" | p2p_sudo tee -a /etc/locale.gen >/dev/null
  done
  p2p_sudo locale-gen >/dev/null
}
