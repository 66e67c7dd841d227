#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build/fuzz and runs each for a
# bounded time from its seed corpus and kept regression inputs in
# fuzz/corpus/<target>; exits non-zero on any crash, hang, leak or sanitizer
# report. FUZZ_SECONDS sets the time per target (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/fuzz
seconds=${FUZZ_SECONDS:-20}
targets=(image_reader chip_file command_line)

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLMEKO_FUZZ=ON \
    -DTOLMEKO_TESTS=OFF -DTOLMEKO_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

status=0
for t in "${targets[@]}"; do
    # New inputs go to a scratch directory; the kept corpus is only read.
    scratch=$(mktemp -d)
    echo "fuzz_$t: ${seconds}s"
    if ! "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
        -artifact_prefix="$build/$t-" -print_final_stats=1 "$scratch" "$root/fuzz/corpus/$t" \
        >"$build/$t.log" 2>&1; then
        tail -n 60 "$build/$t.log"
        echo "fuzz_$t FAILED (log: $build/$t.log)"
        status=1
    else
        grep -E '^stat::number_of_executed_units' "$build/$t.log" || true
    fi
    rm -rf "$scratch"
done
exit $status
