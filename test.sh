#!/usr/bin/env bash
# Installs what is missing, builds the program and its tests, and runs every test.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
configure_and_build "$ROOT/build-tests" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNOX_BUILD_TESTS=ON
ctest --test-dir "$ROOT/build-tests" --output-on-failure
