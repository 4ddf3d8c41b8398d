#!/usr/bin/env bash
# Sets everything up (scripts/setup.sh), builds the tests in build/ and runs
# every one of them.
# Usage: scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh release
cd build
ctest --output-on-failure --no-tests=error -j"$(nproc)"
