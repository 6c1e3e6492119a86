#!/usr/bin/env bash
# Makes the pictures of every window in docs/screenshots/: the real windows under Xvfb, connected
# to the virtual scanner, which scans a few codes for the scan data window. Run after a change to
# any window. Needs the test build (./test.sh builds it) or builds it.
set -euo pipefail
source "$(dirname "$0")/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}" xvfb
configure_and_build "$ROOT/build-tests" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNOX_BUILD_TESTS=ON \
    -DVARNOX_SANITIZE=OFF

work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done

mkdir -p "$work/dev"
"$ROOT/build-tests/tools/vscan/vscan" --link "$work/dev/ttyVSCAN0" --every 400 \
    --scan "code128:4006381333931" --scan "code39:ABC-1234" --scan "itf25:00123456" \
    --scan "code128:VARNOX-2026" >"$work/vscan.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -L "$work/dev/ttyVSCAN0" ] && break; sleep 0.1; done

cd "$work"
cp "$ROOT/examples/varnoxcmd.txt" "$work/varnoxcmd.txt"
DISPLAY=":$(cat "$work/display")" "$ROOT/build-tests/tools/screenshots/varnox-screenshots" \
    "$work/dev" ttyVSCAN0 "$ROOT/docs/screenshots"
