#!/usr/bin/env bash
# Installs what the build needs from Debian (only what is missing), then
# configures and builds zelkin and its tests in build/.
# Usage: scripts/setup.sh [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake make g++ libpugixml-dev libgtest-dev libgmock-dev locales)

scripts/install-packages.sh "${packages[@]}"

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

# The tests check that numbers ignore a locale with a decimal comma.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  "${sudo[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8 ||
    echo "setup: could not generate de_DE.UTF-8; the locale test will be skipped" >&2
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON "$@" >/dev/null
cmake --build build -j"$(nproc)"
