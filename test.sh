#!/usr/bin/env bash
# Installs what is missing, builds the program and its tests, and runs every test.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}"
if ! ensure_print_queue; then
    echo "No print queue for the printing tests" >&2
    exit 1
fi
configure_and_build "$ROOT/build-tests" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNOX_BUILD_TESTS=ON
ctest --test-dir "$ROOT/build-tests" --output-on-failure
