#!/usr/bin/env bash
# The installed tree of the client (cmake --install into a DESTDIR): its list of
# files, a desktop entry that validates and names the program, its icon, a
# compressed manual page that renders without warnings and documents every
# command-line option, programs and modules whose debugging information names
# no path of the source tree or of the build folder, and an installed program
# that starts and answers on its control channel (in a network namespace of its
# own, under the display of the test run).
#   usage: install_test.sh <source dir> <built build dir>
set -uo pipefail
source_dir=$1 build=$2
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
. "$(dirname "$0")/checks.sh"

if ! out=$(DESTDIR=$dest cmake --install "$build" --prefix /usr 2>&1); then
  echo "$out"; fail "cmake --install"; exit 1
fi

# The program's modules lie in <libdir>/korvelconnect (lib, or lib/<triplet>
# when the build was configured for /usr).
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
expected=$(sort <<LIST
usr/bin/korvelconnect
usr/$libdir/korvelconnect/gtkdesktop.so
usr/$libdir/korvelconnect/gtkwebbrowser.so
usr/$libdir/korvelconnect/useragent
usr/share/applications/korvelconnect.desktop
usr/share/icons/hicolor/48x48/apps/korvelconnect.png
usr/share/doc/korvelconnect/changelog.gz
usr/share/doc/korvelconnect/copyright
usr/share/icons/hicolor/scalable/apps/korvelconnect.svg
usr/share/man/man1/korvelconnect.1.gz
LIST
)
actual=$(cd "$dest" && find . -type f | sed 's|^\./||' | sort)
[ "$actual" = "$expected" ] || fail "installed files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$actual"))"

entry=$dest/usr/share/applications/korvelconnect.desktop
out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
for line in "Name=Korvel Connect" "Exec=korvelconnect" "Icon=korvelconnect" "Type=Application"; do
  grep -qx "$line" "$entry" || fail "the desktop entry lacks $line"
done
grep -q '^Categories=.*\bNetwork;' "$entry" || fail "the desktop entry is not in the Network category"
file "$dest/usr/share/icons/hicolor/48x48/apps/korvelconnect.png" | grep -q 'PNG image data, 48 x 48' ||
  fail "the 48 px icon is not a 48 x 48 PNG"

# The files name the sources relative to the source tree and to the build
# folder (unstripped, so their debugging information is checked too), in
# either form of the two paths that the compiler may have seen.
check_no_build_path "$dest" "installed files" "$source_dir" "$build"

page=$dest/usr/share/man/man1/korvelconnect.1.gz
gzip -t "$page" 2>/dev/null || fail "the manual page is not a gzip file"
warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"
text=$(MANWIDTH=200 LC_ALL=C.UTF-8 man -l "$page" 2>/dev/null | sed 's/\xe2\x80\x90/-/g')
options=$(grep -ohE '"--[A-Za-z]+=?"' "$source_dir/app/commandline.cpp" | tr -d '"' | sort -u)
[ -n "$options" ] || fail "no option found in app/commandline.cpp"
for o in $options; do
  grep -qF -- "$o" <<<"$text" || fail "the manual page does not document $o"
done
for section in "EXIT STATUS" "FILES" "CONTROL ENDPOINT" "STATUS LINES" korvelconnect.xml HKEY_CURRENT_USER.reg \
               ExitKorvelConnect DisconnectKorvelConnect OpenConfiguratorKorvelConnect AliveKorvelConnect NotifySslStatus; do
  grep -qF -- "$section" <<<"$text" || fail "the manual page does not speak of $section"
done

# The installed program starts from its installed place and answers.
home=$(mktemp -d -p "$dest")
script='ip link set lo up || exit 3
"$1" --nosystray --language=1 >"$2/client.log" 2>&1 &
pid=$!
for i in $(seq 1 300); do
  python3 -c "import xmlrpc.client as x,sys; sys.exit(0 if x.ServerProxy(\"http://127.0.0.1:9192/rpc\").AliveKorvelConnect() else 1)" 2>/dev/null && break
  sleep 0.1
done
"$1" --exit >>"$2/exit.log" 2>&1
for i in $(seq 1 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then kill -9 $pid; exit 4; fi
wait $pid'
HOME=$home XDG_DATA_HOME=$home/.local/share unshare -n sh -c "$script" _ "$dest/usr/bin/korvelconnect" "$home"
code=$?
[ $code -eq 0 ] || fail "the installed program did not start, answer and quit with 0 (ended with $code): $(cat "$home"/*.log 2>/dev/null)"

finish "installed tree"
