#!/usr/bin/env bash
# Installs what the build needs from Debian (only what is missing), fetches
# the source of pugixml, which every build compiles with our patches, and
# builds the zelkin program in build/ with its manual page, all that
# `cmake --install build` installs, printing nothing unless something fails.
# scripts/test.sh builds and runs the tests.
# Usage: scripts/setup.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh release zelkin
