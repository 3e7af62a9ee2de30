#!/usr/bin/env bash
# make fuzz: builds the fuzz targets with clang, libFuzzer and the address and undefined-behaviour
# sanitizers, then runs each for a bounded time from its seed corpus in fuzz/corpus/NAME/.
#
#   fuzz/run.sh BUILD_FOLDER SECONDS WORKERS
#
# Each target runs for SECONDS with WORKERS processes side by side (libFuzzer's -fork), one target
# after another. Inputs it finds go to BUILD_FOLDER/fuzz-corpus/NAME/, so the seeds in the tree
# stay small. The first target that crashes, or breaks a property, stops the run with the path
# of the input that did it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-60}
workers=${3:-1}

bash scripts/setup.sh clang libclang-rt-dev
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DSENDRIX_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

summary=()
for program in "$build"/fuzz/*_fuzz; do
    target=$(basename "$program" _fuzz)
    corpus="$build/fuzz-corpus/$target"
    crashes="$build/fuzz-crashes/$target"
    log="$build/fuzz-logs/$target.log"
    mkdir -p "$corpus" "$crashes" "$(dirname "$log")"
    echo "fuzz: $target for ${seconds}s with $workers worker(s)"
    fork=()
    [ "$workers" -gt 1 ] && fork=(-fork="$workers")
    status=0
    "$program" -max_total_time="$seconds" "${fork[@]}" \
        -artifact_prefix="$crashes/" "$corpus" "fuzz/corpus/$target" >"$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        tail -n 40 "$log"
        reproducer=$(ls -t "$crashes" | head -n 1)
        echo "fuzz: $target failed (status $status); reproducer: $crashes/$reproducer" >&2
        echo "fuzz: run it again with $program $crashes/$reproducer" >&2
        exit 1
    fi
    # The run count: libFuzzer's "Done N runs" line, or with -fork its last "#N:" status line.
    runs=$(grep -aoE '^(Done |#)[0-9]+' "$log" | tail -n 1 | grep -oE '[0-9]+' || true)
    summary+=("$(printf '%-18s %12s runs' "$target" "${runs:-?}")")
done
printf 'fuzz: %s\n' "${summary[@]}"
