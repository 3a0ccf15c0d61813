#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them all at once, each
# for FUZZ_SECONDS (default 60) from its committed seed corpus. A crash, a
# sanitizer report, a broken rule of a target or an input that runs longer
# than 10 seconds fails the stage; the input that did it is kept in
# build-fuzz/findings/<target>/, the log beside it.
set -euo pipefail
seconds=${FUZZ_SECONDS:-60}
targets=(settings signal_map_yaml signal_map_ini io_control payload cache)

CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQZD470_BUILD_FUZZERS=ON -DQZD470_BUILD_TESTS=OFF
cmake --build build-fuzz -j "$(nproc)" --target fuzzers

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
symbolizer=/usr/lib/llvm-14/bin/llvm-symbolizer
if [ -x "$symbolizer" ]; then
    export ASAN_SYMBOLIZER_PATH=$symbolizer
fi

# Paths are absolute: some targets run in a scratch directory of their own.
top=$PWD
pids=()
for target in "${targets[@]}"; do
    findings=$top/build-fuzz/findings/$target
    corpus=$top/build-fuzz/corpus/$target
    rm -rf "$findings" "$corpus"
    mkdir -p "$findings" "$corpus"
    "$top/build-fuzz/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" \
        "$corpus" "$top/fuzz/corpus/$target" > "$findings.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    log=$top/build-fuzz/findings/$target.log
    if wait "${pids[$i]}"; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        echo "fuzz $target: passed, $runs runs in $seconds s"
    else
        status=1
        echo "fuzz $target: FAILED; input and log in build-fuzz/findings/"
        tail -n 60 "$log"
    fi
done
exit $status
