#!/usr/bin/env bash
# Builds the program and its benchmarks in Release (in build-bench/), runs them on a real X server
# (Xvfb) beside the serial terminals CuteCom and GTKTerm and prints one table: figure, the
# program, CuteCom, GTKTerm, the program's ratio to the best peer, goal, and whether it holds.
# Exits non-zero when a goal does not hold or a benchmark could not run, and says which.
#
#   scripts/bench.sh            everything, about 25 minutes
#   scripts/bench.sh --quick    the program's own rows only, without the peers, about 9 minutes
#
# The peers and Xvfb are installed with apt-get when missing; they serve the benchmarks only.
# Screenshots of the peers after the burst land in build-bench/shots/.
set -euo pipefail
source "$(dirname "$0")/common.sh"

quick=""
case "${1:-}" in
    --quick) quick="--quick" ;;
    "") ;;
    *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac

packages=(libx11-dev xvfb imagemagick)
[ -n "$quick" ] || packages+=(cutecom gtkterm xdotool)
ensure_packages "${BUILD_PACKAGES[@]}" "${packages[@]}"
BUILD="$ROOT/build-bench"
configure_and_build "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVARNOX_BUILD_TESTS=OFF \
    -DVARNOX_BUILD_BENCH=ON

work="$(mktemp -d)"
xpid=""
cleanup() {
    [ -z "$xpid" ] || kill "$xpid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb NO_AT_BRIDGE=1
unset QT_ACCESSIBILITY

rows=""
status=0
failed=()
# run NAME COMMAND...: one benchmark at a time (each measures time or load, and a neighbour would
# disturb it); its rows join the table, its log stays in build-bench/NAME.log.
run() {
    local name="$1" out
    shift
    echo "running $name" >&2
    if out="$(cd "$BUILD/bench" && "$@" 2>"$BUILD/$name.log")"; then
        :
    else
        status=1
        [ -n "$out" ] || out="$name: did not run (see build-bench/$name.log)	-	-	NO"
    fi
    rows+="$out"$'\n'
}

for bench in bench_scandata bench_sending bench_catalogue bench_claims; do
    run "$bench" "./$bench"
done
run bench_sidebyside ./bench_sidebyside $quick --xserver-pid "$xpid" --shots "$BUILD/shots"

# Rows of the program alone (figure, measured, goal, holds) get empty peer columns.
table="$(printf '%s' "$rows" | awk -F'\t' 'BEGIN { OFS = "\t" }
    NF == 4 { print $1, $2, "-", "-", "-", $3, $4; next }
    NF { print }')"
printf '%s\n' "$table" | awk -F'\t' '
    BEGIN { printf "| figure | this program | CuteCom | GTKTerm | ratio to best peer | goal | holds |\n|---|---|---|---|---|---|---|\n" }
    { printf "| %s | %s | %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5, $6, $7 }'

missed="$(printf '%s\n' "$table" | awk -F'\t' '$7 == "NO" { print "  " $1 }')"
if [ -n "$missed" ]; then
    echo
    echo "Goals that do not hold:"
    printf '%s\n' "$missed"
    status=1
fi
exit "$status"
