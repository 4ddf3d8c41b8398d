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
# exact comparison of standard error stays as it is. Inlined frames are left
# out of its reports: reading them for every run costs a tenth of the time,
# and an error is still reported with its function and line.
export ZELKIN_TEST_WRAPPER="valgrind -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect,possible --show-leak-kinds=definite,indirect,possible --read-inline-info=no"

# The end-to-end table and the hostile command lines, each in two shards per
# core, all started at once: nearly every case is valgrind starting up, and
# many small shards keep both cores busy to the end.
shards=$((2 * $(nproc)))
logs_of=()
pids=()
for program in "cli_test:*" "hostile_test:*HostileCli*"; do
  binary=build/tests/${program%%:*}
  filter=${program#*:}
  for ((i = 0; i < shards; i++)); do
    log=$logs/${program%%:*}-$i.log
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i "$binary" --gtest_filter="$filter" \
      --gtest_brief=1 > "$log" 2>&1 &
    pids+=($!)
    logs_of+=("$log")
  done
done
status=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    status=1
    cat "${logs_of[$i]}"
  fi
  tail -n 1 "${logs_of[$i]}"
done
if [ $status -eq 0 ]; then
  echo "valgrind: no errors and no leaks in the end-to-end tests"
fi
exit $status
