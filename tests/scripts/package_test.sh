#!/usr/bin/env bash
# The Debian package of the client (cpack -G DEB): lintian finds no error in
# it and no warning but the one CPack's ldconfig call brings, it depends on the
# trust store, its programs and modules are stripped and hold no path of the
# source tree or of the build folder, and it ships the manual page and the
# changelog compressed as the same bytes on every build (gzip -9n) and a
# machine-readable copyright file.
#   usage: package_test.sh <source dir> <built build dir>
set -uo pipefail
source_dir=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/checks.sh"

if ! out=$(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" 2>&1); then
  echo "$out"; fail "cpack -G DEB"; exit 1
fi
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { fail "cpack made no single package: ${debs[*]}"; exit 1; }
deb=${debs[0]}

# lintian ends with 1 when it finds an error and with 2 when it cannot check.
report=$(lintian --pedantic --display-info "$deb" 2>&1)
code=$?
echo "lintian:"$'\n'"$report"
[ $code -le 1 ] || fail "lintian could not check the package (ended with $code)"
errors=$(grep '^E:' <<<"$report")
[ -z "$errors" ] || fail "lintian finds errors:"$'\n'"$errors"
# CPack calls ldconfig from postinst and postrm for any shared object under
# /usr/lib, the program's private modules included, and cannot be told not to.
warnings=$(grep '^W:' <<<"$report" | grep -v ': maintscript-calls-ldconfig \[post\(inst\|rm\)\]$')
[ -z "$warnings" ] || fail "lintian finds warnings:"$'\n'"$warnings"

field() { dpkg-deb -f "$deb" "$1"; }
field Depends | tr ',' '\n' | sed 's/^ *//; s/[ (].*//' | grep -qx ca-certificates ||
  fail "the package does not depend on ca-certificates: $(field Depends)"
[ "$(field Section)" = net ] || fail "the package's section is $(field Section), not net"
[ "$(field Priority)" = optional ] || fail "the package's priority is $(field Priority), not optional"

root=$work/root
dpkg-deb -x "$deb" "$root" || { fail "dpkg-deb -x"; exit 1; }

check_no_build_path "$root" "files of the package" "$source_dir" "$build"

libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
for f in usr/bin/korvelconnect usr/$libdir/korvelconnect/gtkdesktop.so usr/$libdir/korvelconnect/gtkwebbrowser.so \
         usr/$libdir/korvelconnect/useragent; do
  kind=$(file -b "$root/$f")
  [[ $kind == ELF*", stripped"* ]] || fail "$f is not a stripped ELF file: $kind"
done

# A compressed file is the same bytes as gzip -9n makes of its source: no
# name, no time, the strongest compression.
same_gzip() {  # packaged file, source
  if [ ! -f "$root/$1" ]; then fail "the package has no $1"; return; fi
  cmp -s "$root/$1" <(gzip -9n -c "$2") || fail "$1 is not $2 compressed with gzip -9n"
}
same_gzip usr/share/man/man1/korvelconnect.1.gz "$source_dir/app/program/korvelconnect.1"
same_gzip usr/share/doc/korvelconnect/changelog.gz "$source_dir/cmake/debian/changelog"
[ ! -e "$root/usr/share/man/man1/korvelconnect.1" ] || fail "the package ships the manual page uncompressed"
latest=$(zcat "$root/usr/share/doc/korvelconnect/changelog.gz" 2>/dev/null | head -n 1)
[[ $latest == "korvelconnect ($(field Version)) "* ]] ||
  fail "the changelog's latest entry is not the package's version $(field Version): $latest"

copyright=$root/usr/share/doc/korvelconnect/copyright
head -n 1 "$copyright" 2>/dev/null | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is missing or not machine-readable"

finish "Debian package"
