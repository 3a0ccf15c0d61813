#!/usr/bin/env bash
# Cross-build for the unit's 32-bit ARM and run the tests there, under
# qemu-arm: record layout, pointer size, plug-in loading and linkage as
# they are on the unit.
set -euo pipefail
scripts/build-arm.sh
ctest --test-dir build-arm --output-on-failure -j "$(nproc)"
