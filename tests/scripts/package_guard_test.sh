#!/usr/bin/env bash
# The package guard passes the install lists as they are, and fails, naming the
# package, when one that the build, a test program or the client at run time
# needs is taken off the list.
#   usage: package_guard_test.sh <source dir> <configured build dir>
set -uo pipefail
source_dir=$1 build=$2
. "$source_dir/scripts/deps.sh"
set +e
guard=("python3" "$source_dir/scripts/package-guard.py")
failures=0

without() {  # prints the test list less one package
  local p
  for p in "${P2P_TEST_PACKAGES[@]}"; do [ "$p" = "$1" ] || echo "$p"; done
}

if ! out=$("${guard[@]}" --packages "${P2P_TEST_PACKAGES[@]}" --programs "${P2P_TEST_PROGRAMS[@]}" \
             --files "${P2P_RUN_FILES[@]}" -- "$build" 2>&1); then
  echo "FAIL: the complete lists are refused:"; echo "$out"; failures=$((failures + 1))
fi

# package taken off | what the guard is given besides the build (the run
# list's file is the SVG loader, which the build's picture drawing loads)
cases=(
  "libwebkit2gtk-4.1-dev|"
  "libssl-dev|"
  "xdotool|--programs xdotool"
  "librsvg2-common|--files ${P2P_RUN_FILES[0]}"
)
grep -q '^pugixml_DIR:PATH=/' "$build/CMakeCache.txt" && cases+=("libpugixml-dev|")
for c in "${cases[@]}"; do
  package=${c%%|*} extra=${c#*|}
  mapfile -t list < <(without "$package")
  # shellcheck disable=SC2086
  out=$("${guard[@]}" --packages "${list[@]}" $extra -- "$build" 2>&1)
  code=$?
  if [ $code -eq 0 ] || ! grep -q "comes from .*\b$package\b" <<<"$out"; then
    echo "FAIL: without $package the guard ended with $code and said:"; echo "$out"; failures=$((failures + 1))
  fi
done

# A file that no package owns is refused too.
stray=$(mktemp -d)
cp /bin/true "$stray/tool"
out=$("${guard[@]}" --packages "${P2P_TEST_PACKAGES[@]}" --files "$stray/tool" 2>&1)
code=$?
rm -rf "$stray"
if [ $code -eq 0 ] || ! grep -q "belongs to no Debian package" <<<"$out"; then
  echo "FAIL: a file of no package passed:"; echo "$out"; failures=$((failures + 1))
fi

[ $failures -eq 0 ] && echo "package guard: every case as expected"
exit $((failures > 0))
