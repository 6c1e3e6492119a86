#!/usr/bin/env bash
# Builds the .deb from a build folder, unpacks it into a temporary root, checks that the installed
# files are in place and that it depends on runtime packages only, then starts the installed
# program under Xvfb and waits for its main window to appear.
set -euo pipefail

build="$1"
source="$2"
work="$(mktemp -d)"
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb="$(ls "$work"/pkg/*.deb)"
echo "package: $(basename "$deb")"

depends="$(dpkg-deb -f "$deb" Depends)"
echo "depends: $depends"
[ -n "$depends" ] || fail "the package names no dependencies"
if echo "$depends" | tr ',' '\n' | grep -q -- '-dev\b'; then fail "depends on a -dev package"; fi
echo "$depends" | grep -q 'libqt6widgets6' || fail "Qt Widgets runtime missing from Depends"
echo "$depends" | grep -q 'libqt6svg6' || fail "Qt SVG runtime missing from Depends (varnox-sheet)"
echo "$depends" | grep -q 'libqt6sql6-sqlite' || fail "Qt's SQLite driver missing from Depends"

dpkg -x "$deb" "$work/root"
expected=(usr/bin/varnox-manager
          usr/bin/varnoxctl
          usr/bin/varnox-sheet
          usr/share/applications/varnox-manager.desktop
          usr/share/icons/hicolor/64x64/apps/varnox-manager.png
          usr/share/icons/hicolor/256x256/apps/varnox-manager.png
          usr/share/man/man1/varnoxctl.1.gz
          usr/share/man/man1/varnox-manager.1.gz)
[ -f "$source/tools/vscan/CMakeLists.txt" ] && expected+=(usr/bin/vscan)
[ -f "$source/examples/varnoxcmd.txt" ] && expected+=(usr/share/varnox-manager/examples/varnoxcmd.txt)
for f in "${expected[@]}"; do
    [ -e "$work/root/$f" ] || fail "missing $f"
done
# The command line runs without a display: no Qt Gui or Widgets behind it.
if ldd "$work/root/usr/bin/varnoxctl" | grep -Eq 'libQt6(Gui|Widgets)'; then fail "varnoxctl links Qt Gui or Widgets"; fi
"$work/root/usr/bin/varnoxctl" --help | grep -q '^Usage: varnoxctl' || fail "varnoxctl --help"
# Setup sheets are written without a display.
printf 'prefix 5A 2D\nmin-length code39 6\n' >"$work/shop.profile"
env -u DISPLAY -u QT_QPA_PLATFORM "$work/root/usr/bin/varnox-sheet" "$work/shop.profile" -o "$work/sheet.pdf" >/dev/null \
    || fail "varnox-sheet"
head -c 5 "$work/sheet.pdf" | grep -q '%PDF-' || fail "varnox-sheet wrote no PDF"
zcat "$work/root/usr/share/man/man1/varnoxctl.1.gz" | grep -q 'provision' || fail "varnoxctl's manual page"
"$work/root/usr/bin/varnoxctl" --version | grep -q '^varnoxctl [0-9]' || fail "varnoxctl --version"
# Stripped as Debian packages are: no symbol table, no debugging information.
for program in usr/bin/varnox-manager usr/bin/varnoxctl; do
    if readelf -S "$work/root/$program" | grep -Eq '\.(symtab|debug_info)'; then fail "$program is not stripped"; fi
done
grep -q '^Exec=varnox-manager' "$work/root/usr/share/applications/varnox-manager.desktop" || fail "desktop entry"

# Start the installed program on a display of its own and wait for the main window.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
display=":$(cat "$work/display")"

mkdir -p "$work/cwd"
(cd "$work/cwd" && DISPLAY="$display" QT_QPA_PLATFORM=xcb exec "$work/root/usr/bin/varnox-manager" >"$work/app.log" 2>&1) &
app_pid=$!
for _ in $(seq 100); do
    if DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -q '"VARNOX  MANAGER (TELVORANIX)"'; then
        echo "the installed program shows its main window"
        exit 0
    fi
    kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.log"; fail "the installed program ended"; }
    sleep 0.1
done
cat "$work/app.log"
fail "no main window within 10 s"
