#!/usr/bin/env bash
# Runs the end-to-end tests (every case that runs the zelkin binary) with
# the binary under valgrind's memcheck: any invalid read or write, use of an
# uninitialised value or leaked block makes valgrind exit 1, which fails the
# case.
# The binary is the dynamically linked one of build-shared/ (scripts/build.sh
# shared), which has symbols: memcheck replaces malloc and free through the
# dynamic linker, so in a static executable it could see no leak and would
# flag glibc's own start-up code. The test programs are those of build/.
# Usage: scripts/test-valgrind.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh valgrind
scripts/build.sh shared zelkin
scripts/build.sh release cli_test hostile_test
logs=build-shared/valgrind
mkdir -p "$logs"

export ZELKIN_TEST_BINARY=$PWD/build-shared/zelkin
# -q: valgrind writes nothing unless it finds something, so the tests'
# exact comparison of standard error stays as it is.
export ZELKIN_TEST_WRAPPER="valgrind -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect,possible --show-leak-kinds=definite,indirect,possible"

# The end-to-end table and the hostile command lines, in two shards each so
# that both cores work.
status=0
shards=$(nproc)
for program in "cli_test:*" "hostile_test:*HostileCli*"; do
  binary=build/tests/${program%%:*}
  filter=${program#*:}
  pids=()
  for ((i = 0; i < shards; i++)); do
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i "$binary" --gtest_filter="$filter" \
      --gtest_brief=1 > "$logs/${program%%:*}-$i.log" 2>&1 &
    pids+=($!)
  done
  for ((i = 0; i < shards; i++)); do
    if ! wait "${pids[$i]}"; then
      status=1
      cat "$logs/${program%%:*}-$i.log"
    fi
    tail -n 1 "$logs/${program%%:*}-$i.log"
  done
done
if [ $status -eq 0 ]; then
  echo "valgrind: no errors and no leaks in the end-to-end tests"
fi
exit $status
