#!/usr/bin/env bash
# Installs what the build needs from Debian (only what is missing), then
# configures and builds zelkin and its tests in build/.
# Usage: scripts/setup.sh [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake make g++ libpugixml-dev libgtest-dev libgmock-dev locales)

scripts/install-packages.sh "${packages[@]}"

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON "$@" >/dev/null
cmake --build build -j"$(nproc)"
