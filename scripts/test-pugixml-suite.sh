#!/usr/bin/env bash
# Runs pugixml's own test suite (the tests/ folder of the fetched source) on
# pugixml with our patches applied, as every build applies them: a copy of
# build-deps/pugixml-src in a temporary folder, the series applied with
# `patch -p1 --fuzz=0`, then pugixml's CMake build of its tests
# (PUGIXML_BUILD_TESTS) and its test program, run from the copy's top
# folder, where it finds its data. Our patches must keep every one of its
# tests passing. Takes a few minutes (some 50 test files to compile), so it
# is no CI stage: run it after changing a patch.
#
# Usage: scripts/test-pugixml-suite.sh [CMAKE_OPTION...]
#   for instance -DPUGIXML_COMPACT=ON or -DPUGIXML_WCHAR_MODE=ON, to test
#   another of pugixml's modes
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
source=${ZELKIN_PUGIXML_SOURCE:-$top/build-deps/pugixml-src}

scripts/install-packages.sh cmake make g++ patch
[ -f "$source/src/pugixml.cpp" ] || scripts/fetch-pugixml-source.sh "$source"
[ -d "$source/tests" ] || {
  echo "test-pugixml-suite.sh: $source has no tests/ folder" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$source/." "$work/pugixml"
while read -r name; do
  patch -d "$work/pugixml" -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch -s \
    -i "$top/patches/pugixml/$name"
  echo "applied $name"
done < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' patches/pugixml/series | grep -v '^$')

cmake -S "$work/pugixml" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON \
  -DPUGIXML_BUILD_TESTS=ON "$@" > "$work/configure.log" ||
  { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$work/build" --target pugixml-check -j2 > "$work/build.log" 2>&1 ||
  { tail -50 "$work/build.log" >&2; exit 1; }
cd "$work/pugixml"
"$work/build/pugixml-check"
