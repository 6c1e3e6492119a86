#!/usr/bin/env bash
# Builds the program and its benchmarks in Release (in build-bench/), runs every benchmark and
# prints one table: figure, measured value, goal, and whether it holds. Exits non-zero when a
# goal does not hold or a benchmark could not run. Takes about three minutes.
set -euo pipefail
source "$(dirname "$0")/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}" libbenchmark-dev
configure_and_build "$ROOT/build-bench" -DCMAKE_BUILD_TYPE=Release -DVARNOX_BUILD_TESTS=OFF \
    -DVARNOX_BUILD_BENCH=ON

BENCHES=(bench_idle bench_prefix bench_timing bench_scandata bench_linerate bench_startup bench_catalogue)
rows=""
status=0
for bench in "${BENCHES[@]}"; do
    # One at a time: each measures time or load, and a neighbour would disturb it.
    if out="$(cd "$ROOT/build-bench/bench" && "./$bench" 2>"$ROOT/build-bench/$bench.log")"; then
        :
    else
        status=1
        [ -n "$out" ] || out="$bench: did not run (see build-bench/$bench.log)	-	-	NO"
    fi
    rows+="$out"$'\n'
done

printf '%s' "$rows" | sort -s -k1,1n | awk -F'\t' '
    BEGIN { printf "%-62s %26s %10s %6s\n", "figure", "measured", "goal", "holds" }
    NF { printf "%-62s %26s %10s %6s\n", $1, $2, $3, $4 }'
exit "$status"
