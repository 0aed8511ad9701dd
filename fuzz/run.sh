#!/bin/sh
# Builds the libFuzzer targets in build-fuzz (with clang) and runs each of them for the
# given number of seconds (30 by default), starting from the seeds in fuzz/corpus.
# New inputs that the fuzzer finds go to build-fuzz/fuzz-corpus/<target>; a crashing
# input is left as build-fuzz/fuzz-artifacts/<target>/crash-* and the script fails.
set -eu
seconds=${1:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DBRELO_FUZZ=ON -DBRELO_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets="fuzz_numbers fuzz_amount fuzz_filter"
# shellcheck disable=SC2086
cmake --build "$build" -j"$(nproc)" --target $targets

status=0
for target in $targets; do
    corpus="$build/fuzz-corpus/$target"
    artifacts="$build/fuzz-artifacts/$target"
    mkdir -p "$corpus" "$artifacts"
    echo "== $target: $seconds s"
    if ! "$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
            -artifact_prefix="$artifacts/" "$corpus" "$root/fuzz/corpus/$target"; then
        echo "== $target found a fault: see $artifacts" >&2
        status=1
    fi
done
exit $status
