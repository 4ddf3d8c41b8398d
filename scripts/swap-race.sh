#!/usr/bin/env bash
# Swaps one path between a regular file and a named pipe as fast as rename(2)
# allows while zelkin reads it, as a hostile user with write access to a
# shared folder could. zelkin opens the path once and answers what it
# opened: the file, or the pipe, which waits for its writer. Each run has a
# writer that sends the same document through the pipe once, as soon as a
# reader has it open, so every run must end within 5 seconds with the
# document's answer, whichever it opened: no run may hang once the writer
# has closed, and none may mix up the two.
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

# Writes the document into the pipe once, as soon as a reader has it open
# (until then opening it for writing fails at once), and gives up when the
# run ($1, a process id) has ended without opening it.
feed_pipe_once() {
  perl -e '
    use Fcntl;
    my ($pipe, $doc, $run) = @ARGV;
    open(my $in, "<", $doc) or die; local $/; my $text = <$in>;
    while (kill(0, $run)) {
      if (sysopen(my $out, $pipe, O_WRONLY | O_NONBLOCK)) {
        my $flags = fcntl($out, F_GETFL, 0);
        fcntl($out, F_SETFL, $flags & ~O_NONBLOCK);
        syswrite($out, $text);
        close($out);
        exit 0;
      }
      select(undef, undef, undef, 0.002);
    }' "$scratch/pipe" examples/hello.xml "$1"
}

passed=0 failed=0 hung=0
for ((i = 0; i < runs; i++)); do
  if ((i % 2 == 0)); then
    args=(//b "$scratch/doc.xml") answer=hello
  else
    args=(-c //b "$scratch/doc.xml") answer=2
  fi
  status=0
  timeout 5 "$zelkin" "${args[@]}" >"$scratch/out" 2>&1 &
  run=$!
  feed_pipe_once "$run"
  wait "$run" || status=$?
  out=$(cat "$scratch/out")
  if [ "$status" -eq 0 ] && [ "$out" = "$answer" ]; then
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
