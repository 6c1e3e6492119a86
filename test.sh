#!/usr/bin/env bash
# Installs what is missing, builds the program and its tests, and runs every test.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
if ! ensure_print_queue; then
    echo "No print queue for the printing tests" >&2
    exit 1
fi
configure_and_build "$ROOT/build-tests" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNOX_BUILD_TESTS=ON \
    -DVARNOX_SANITIZE=OFF
ctest --test-dir "$ROOT/build-tests" --output-on-failure

# The same suites once more under AddressSanitizer and UndefinedBehaviorSanitizer; any report fails.
configure_and_build "$ROOT/build-asan" -DCMAKE_BUILD_TYPE=Debug -DVARNOX_BUILD_TESTS=ON -DVARNOX_SANITIZE=ON
supp="$ROOT/tests/sanitizers"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1" \
LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp" \
    ctest --test-dir "$ROOT/build-asan" --output-on-failure -E '^package$'

# A few seconds of fuzzing per target; every input that once found a fault runs first.
"$ROOT/scripts/fuzz.sh" 10
