#!/usr/bin/env bash
# The whole test suite again, built with AddressSanitizer (LeakSanitizer
# included) and UndefinedBehaviorSanitizer; then the concurrency tests built
# with ThreadSanitizer. Every report ends the test program, so the test fails.
set -euo pipefail
jobs=$(nproc)

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZD470_SANITIZE=address,undefined
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZD470_SANITIZE=thread
cmake --build build-tsan -j "$jobs" --target qzd470_concurrency_tests
ctest --test-dir build-tsan --output-on-failure -L concurrency
