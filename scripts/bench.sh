#!/usr/bin/env bash
# Builds the benchmarks in Release (in build-bench/) and runs them; each prints a table of
# figure, measured value, goal and whether it holds, and fails when a goal does not hold.
set -euo pipefail
source "$(dirname "$0")/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}"
configure_and_build "$ROOT/build-bench" -DCMAKE_BUILD_TYPE=Release -DVARNOX_BUILD_TESTS=OFF \
    -DVARNOX_BUILD_BENCH=ON
"$ROOT/build-bench/bench/bench_scandata"
