#!/usr/bin/env bash
# Cross-build for the unit's 32-bit ARM and run the tests there, under
# qemu-arm: record layout, pointer size, plug-in loading and linkage as
# they are on the unit. The concurrency tests stay on the build machine:
# qemu-arm 7.2 cannot start a thread here (a bare pthread_create crashes
# the emulator), so they run natively and under ThreadSanitizer instead.
set -euo pipefail
scripts/build-arm.sh
ctest --test-dir build-arm --output-on-failure -j "$(nproc)" --label-exclude concurrency
