#!/usr/bin/env bash
# Builds zelkin and its tests with AddressSanitizer (leak checker on) and
# UndefinedBehaviorSanitizer in build-asan/ and runs the whole suite there,
# the end-to-end tests included: they run the instrumented binary, which
# inherits the options below. Any finding fails its test.
# Usage: scripts/test-sanitize.sh [extra cmake arguments...]
#   CXX=clang++ scripts/test-sanitize.sh   clang instead of g++ (in a fresh build-asan/)
set -euo pipefail
cd "$(dirname "$0")/.."

# Installs what is missing (the same packages as the normal build).
scripts/setup.sh >/dev/null

build=build-asan
# pugixml compiled from the source of the installed version, so that the
# sanitizers also check what the library does with our inputs; without that
# source the installed library serves (its own accesses then go unchecked).
library=(-DZELKIN_PUGIXML_SOURCE=)
if [ -x scripts/fetch-pugixml-source.sh ] &&
   scripts/fetch-pugixml-source.sh "$build/pugixml-src" >/dev/null 2>&1; then
  library=(-DZELKIN_PUGIXML_SOURCE="$PWD/$build/pugixml-src")
  echo "pugixml: instrumented, from $build/pugixml-src"
else
  echo "pugixml: the installed library, not instrumented"
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
  -DZELKIN_SANITIZE=ON -DZELKIN_STATIC=OFF "${library[@]}" "$@" >/dev/null
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=report_objects=1
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure -j"$(nproc)"
