#!/usr/bin/env bash
# Cross-builds the Windows console program with mingw-w64 (scripts/build.sh
# windows) and runs the end-to-end test table, the native cli_test of build/,
# against the .exe under wine, in shards side by side. Installs what is
# missing from Debian. Fails when pugixml's source cannot be fetched, as
# every build does.
# Usage: scripts/test-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh wine wine64
scripts/build.sh release cli_test
scripts/build.sh windows

# A private, quiet wine prefix. A persistent wineserver started before
# wineboot spares every test the seconds of starting one.
export WINEPREFIX
WINEPREFIX=$(mktemp -d)
export WINEDEBUG=-all
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
wineserver -p >/dev/null 2>&1
LC_ALL=C.UTF-8 wineboot -i >/dev/null 2>&1

cd build-windows
ctest --output-on-failure --no-tests=error -j"$(nproc)"
