#!/usr/bin/env bash
# Cross-builds the Windows console program with mingw-w64 and runs the
# end-to-end test table against the .exe under wine. Installs what is
# missing from Debian; compiles pugixml from the source of the version that
# Debian ships (fetched through Debian's source packages, never committed).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh g++-mingw-w64-x86-64 wine wine64

# The table itself is a native program that runs the .exe.
scripts/setup.sh
scripts/fetch-pugixml-source.sh build-windows/pugixml-src

cmake -S . -B build-windows -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/windows/mingw-w64.cmake \
  -DZELKIN_PUGIXML_SOURCE="$PWD/build-windows/pugixml-src" \
  -DZELKIN_HOST_CLI_TEST="$PWD/build/tests/cli_test" \
  -DBUILD_TESTING=ON >/dev/null
cmake --build build-windows -j"$(nproc)" --target zelkin

# A private, quiet wine prefix. A persistent wineserver started before
# wineboot spares every test the seconds of starting one.
export WINEPREFIX
WINEPREFIX=$(mktemp -d)
export WINEDEBUG=-all
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
wineserver -p >/dev/null 2>&1
LC_ALL=C.UTF-8 wineboot -i >/dev/null 2>&1

cd build-windows
ctest --output-on-failure
