#!/usr/bin/env bash
# Builds the benchmarks into build-bench/, optimised as the plug-in ships.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQZD470_BUILD_BENCHMARKS=ON -DQZD470_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" >/dev/null
