#!/usr/bin/env bash
# Builds and runs the benchmarks of a round and its parts; they are not
# part of the tests. Arguments go to Google Benchmark, for example
# --benchmark_filter=GenJsonData or --benchmark_repetitions=5.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-bench.sh
exec build-bench/bench/qzd470_bench "$@"
