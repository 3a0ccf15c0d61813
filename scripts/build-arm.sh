#!/usr/bin/env bash
# Cross-builds the plug-in, the host and the tests for the unit (32-bit ARM
# Linux, armhf) into build-arm/. The test programs run under qemu-arm:
# `ctest --test-dir build-arm`.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-arm -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
cmake --build build-arm -j "$(nproc)"
