#!/usr/bin/env bash
# Swaps one path between a regular file and a named pipe as fast as rename(2)
# allows while zelkin reads it, as a hostile user with write access to a
# shared folder could. Every run must end within 5 seconds with the answer,
# the empty document that a pipe with no writer is, or the read error of a
# path that was a file when zelkin looked and a pipe when it loaded it (or,
# when the loads keep disagreeing, the input-changed error): opening the
# pipe must never wait for a writer.
#
# Usage: scripts/swap-race.sh [ZELKIN] [RUNS]   (default: build/zelkin, 200)
# Prints "N passed, N failed"; exits 1 when any run hung or answered wrongly.
set -euo pipefail
cd "$(dirname "$0")/.."
zelkin=$(realpath "${1:-build/zelkin}")
runs=${2:-200}
[ -x "$zelkin" ] || { echo "no zelkin at $zelkin (run scripts/setup.sh)" >&2; exit 2; }
command -v perl >/dev/null || { echo "swap-race: perl is needed" >&2; exit 2; }
scratch=$(mktemp -d /tmp/zelkin-swap-race.XXXXXX)
swapper=
trap '[ -z "$swapper" ] || kill "$swapper" 2>/dev/null; rm -rf "$scratch"' EXIT

cp examples/hello.xml "$scratch/file"
mkfifo "$scratch/pipe"
ln "$scratch/file" "$scratch/doc.xml"
# Hard links of each, renamed over the one path in turn.
perl -e '
  my ($dir) = @ARGV;
  while (1) {
    for my $source ("file", "pipe") {
      link("$dir/$source", "$dir/next") or next;
      rename("$dir/next", "$dir/doc.xml");
    }
  }' "$scratch" &
swapper=$!

changed='FATAL ERROR: The input changed while it was being queried.'
passed=0 failed=0 hung=0
for ((i = 0; i < runs; i++)); do
  if ((i % 2 == 0)); then
    args=(//b "$scratch/doc.xml")
    answers='hello|**ERROR:No document element found**|**ERROR:Error reading from file/stream**'
  else
    args=(-c //b "$scratch/doc.xml") answers='2|**ERROR: File cannot be opened or is invalid XML'
  fi
  status=0
  out=$(timeout 5 "$zelkin" "${args[@]}" 2>&1) || status=$?
  # Three loads in a row that disagree are reported as what they are.
  if { [ "$status" -eq 0 ] && [[ "|$answers|" == *"|$out|"* ]]; } ||
     { [ "$status" -eq 1 ] && [ "$out" = "$changed" ]; }; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    [ "$status" -ne 124 ] || hung=$((hung + 1))
    echo "FAILED: zelkin ${args[*]}: status $status, output: $out"
  fi
done
echo "swap-race: $runs runs, $hung hung"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
