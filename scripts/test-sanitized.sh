#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in a
# build folder of its own and runs the suite there, through ./test.sh (same
# install step, xvfb-run, offscreen platform and ctest). Arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

# A memory error, a leak or undefined behaviour fails the test that meets it;
# leaks inside third-party libraries are listed in scripts/lsan.supp.
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

export KV_BUILD_DIR="${KV_BUILD_DIR:-build-asan}"
export KV_CMAKE_ARGS="-DKV_SANITIZE=address,undefined ${KV_CMAKE_ARGS:-}"
exec ./test.sh "$@"
