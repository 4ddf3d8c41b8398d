#!/usr/bin/env bash
# Installs what is missing and builds build/ as scripts/setup.sh does (one
# set-up, scripts/build.sh release), with the tests this time, and runs
# every one of them. Fails when a test fails and when no test ran.
# Usage: scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh release
cd build
ctest --output-on-failure --no-tests=error -j"$(nproc)"
