#!/usr/bin/env bash
# Installs what the build needs from Debian (only what is missing) and builds
# the zelkin program in build/, printing nothing unless something fails.
# scripts/test.sh builds and runs the tests.
# Usage: scripts/setup.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh release zelkin
