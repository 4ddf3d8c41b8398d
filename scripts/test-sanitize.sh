#!/usr/bin/env bash
# Builds zelkin, pugixml and the tests with clang, AddressSanitizer (leak
# checker on) and UndefinedBehaviorSanitizer in build-asan/ (with the fuzz
# targets, which fuzz/run.sh runs) and runs the suite there, the end-to-end
# tests included: they run the instrumented binary, which inherits the
# options below. Any finding fails its test.
# pugixml, compiled from our patched source as in every build, is
# instrumented too, so that the sanitizers also check what the library does
# with our inputs.
# Usage: scripts/test-sanitize.sh [--quick]
#   --quick   leave out the slow tests (ctest -LE slow): the edit loop's
#             second half, for memory and overflow faults
set -euo pipefail
cd "$(dirname "$0")/.."

ctest_options=()
case "${1:-}" in
  "") ;;
  --quick) ctest_options=(-LE slow) ;;
  *) echo "usage: scripts/test-sanitize.sh [--quick]" >&2; exit 2 ;;
esac

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=report_objects=1

scripts/build.sh sanitize
cd build-asan
ctest --output-on-failure --no-tests=error -j"$(nproc)" "${ctest_options[@]}"
