#!/usr/bin/env bash
# Fuzzes every libFuzzer target for the given number of seconds each (default 60).
#
#   scripts/fuzz.sh [seconds]
#
# Builds the targets with clang in build-fuzz/, first runs each target once over its committed
# inputs in fuzz/corpus/<target>/ (seeds, and inputs that once found a fault), then fuzzes it.
# New inputs go to build-fuzz/corpus/<target>/, never into the committed corpus. A crash, hang or
# sanitizer report fails the run; the input that caused it is left in build-fuzz/crashes/<target>/
# and belongs in fuzz/corpus/<target>/ once the fault is fixed, so it is run from then on.
set -euo pipefail
source "$(dirname "$0")/common.sh"

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
    echo "usage: $0 [seconds per target]" >&2
    exit 2
fi

# libclang-rt-dev follows the distribution's default clang, whichever version that is.
ensure_packages "${BUILD_PACKAGES[@]}" clang libclang-rt-dev
build="$ROOT/build-fuzz"
configure_and_build "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVARNOX_FUZZ=ON -DVARNOX_BUILD_TESTS=OFF

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

targets=()
for dir in "$ROOT"/fuzz/corpus/*/; do
    targets+=("$(basename "$dir")")
done

failed=()
for target in "${targets[@]}"; do
    binary="$build/fuzz/$target"
    committed="$ROOT/fuzz/corpus/$target"
    work="$build/corpus/$target"
    crashes="$build/crashes/$target"
    mkdir -p "$work" "$crashes"
    echo "== $target: committed inputs"
    mapfile -t inputs < <(find "$committed" -type f | sort)
    if ! "$binary" -timeout=10 -rss_limit_mb=2048 "${inputs[@]}" \
        >"$build/$target.inputs.log" 2>&1; then
        cat "$build/$target.inputs.log" >&2
        failed+=("$target (a committed input)")
        continue
    fi
    echo "== $target: fuzzing for $seconds s"
    if ! "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
        -print_final_stats=1 -artifact_prefix="$crashes/" "$work" "$committed" \
        >"$build/$target.fuzz.log" 2>&1; then
        tail -n 60 "$build/$target.fuzz.log" >&2
        failed+=("$target (see $crashes)")
        continue
    fi
    grep -E "^(stat::number_of_executed_units|stat::new_units_added):|cov:" \
        "$build/$target.fuzz.log" | tail -n 3
done

if [ "${#failed[@]}" -gt 0 ]; then
    printf 'Fuzzing found faults in: %s\n' "${failed[@]}" >&2
    exit 1
fi
echo "Fuzzing found nothing."
