#!/usr/bin/env bash
# Build with g++ and run the unit, load and end-to-end tests; the
# benchmarks are only built, so that they keep building.
set -euo pipefail
scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"
scripts/build-bench.sh
