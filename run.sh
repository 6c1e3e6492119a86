#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. When it may create the port
# /dev/ttyVSCAN0, the virtual scanner runs beside the program (see "Trying it without a scanner" in
# README.md) and stops when the program ends.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}"
configure_and_build "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNOX_BUILD_TESTS=OFF

VSCAN="$ROOT/build/tools/vscan/vscan"
VSCAN_PORT=/dev/ttyVSCAN0
scanner_pid=""

# Starts the virtual scanner in demo mode; succeeds only once its port link is in place. When vscan
# cannot create the port it says why on the terminal and ends, and this fails; when the link does
# not appear within 5 s the scanner is stopped, and this fails too.
start_scanner() {
    local before=""
    [ -L "$VSCAN_PORT" ] && before="$(readlink "$VSCAN_PORT")"
    "$VSCAN" --demo --link "$VSCAN_PORT" </dev/null &
    scanner_pid=$!
    local i
    for i in $(seq 50); do
        if ! kill -0 "$scanner_pid" 2>/dev/null; then
            wait "$scanner_pid" || true
            scanner_pid=""
            return 1
        fi
        if [ -L "$VSCAN_PORT" ] && [ "$(readlink "$VSCAN_PORT")" != "$before" ]; then
            return 0
        fi
        sleep 0.1
    done
    echo "run.sh: the virtual scanner did not create $VSCAN_PORT within 5 s; stopping it." >&2
    stop_scanner
    return 1
}

stop_scanner() {
    if [ -n "$scanner_pid" ] && kill -0 "$scanner_pid" 2>/dev/null; then
        kill -TERM "$scanner_pid" 2>/dev/null || true
        wait "$scanner_pid" 2>/dev/null || true
    fi
    scanner_pid=""
}
trap stop_scanner EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if start_scanner; then
    echo "run.sh: the virtual scanner is on $VSCAN_PORT: connect to ttyVSCAN0 and open \"RX Data Com\";"
    echo "run.sh: it scans a sample code every 3 s and prints every command it receives here."
else
    echo "run.sh: starting the program without the virtual scanner (no $VSCAN_PORT, see above)."
fi

# DATA.TXT and the command catalogue live in the working folder.
mkdir -p "$ROOT/run"
[ -e "$ROOT/run/varnoxcmd.txt" ] || cp "$ROOT/examples/varnoxcmd.txt" "$ROOT/run/varnoxcmd.txt"
cd "$ROOT/run"
status=0
"$ROOT/build/src/app/varnox-manager" "$@" || status=$?
stop_scanner
exit "$status"
