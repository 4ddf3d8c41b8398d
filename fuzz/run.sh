#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UBSan) in the
# sanitizer build, build-asan/ (scripts/build.sh sanitize), and runs them
# side by side, each for SECONDS of wall time: seven targets on two cores
# share them.
#
# Usage: fuzz/run.sh SECONDS [TARGET...]
#   TARGET: options_fuzz, engine_fuzz, asciify_fuzz, load_file_fuzz, html_fuzz,
#   large_document_fuzz, by_record_fuzz (default: all seven).
#   fuzz/run.sh 15         the CI smoke run: about 5 s of a core per target
#   nice -n 19 fuzz/run.sh 1800 engine_fuzz
#
# Each target starts from its seeds in fuzz/corpus/ (the engine's also from
# every XML file in tests/data) and keeps what it learns in
# build-asan/corpus/TARGET, so later runs go on from there. An input that
# makes a target fail is written to build-asan/artifacts/ and the script
# exits non-zero. Every target's last lines (execs/s, cov, ft) are printed.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]]; then
  echo "usage: fuzz/run.sh SECONDS [TARGET...]" >&2
  exit 2
fi
seconds=$1
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] ||
  targets=(options_fuzz engine_fuzz asciify_fuzz load_file_fuzz html_fuzz large_document_fuzz
           by_record_fuzz)
for target in "${targets[@]}"; do
  case "$target" in
    options_fuzz | engine_fuzz | asciify_fuzz | load_file_fuzz | html_fuzz | large_document_fuzz | \
      by_record_fuzz) ;;
    *) echo "unknown target: $target" >&2; exit 2 ;;
  esac
done

build=build-asan
# pugixml, compiled from our patched source as in every build, is
# instrumented like our code: the fuzzer then sees which parser and XPath
# paths an input takes, and the sanitizers see the library's own memory
# accesses.
scripts/build.sh sanitize "${targets[@]}"

# The engine's seeds: every test fixture under a few queries and actions.
fixture_seeds="$build/corpus/engine_fixtures"
rm -rf "$fixture_seeds"
mkdir -p "$fixture_seeds" "$build/artifacts"
n=0
for xml in tests/data/*.xml examples/*.xml; do
  [ -f "$xml" ] || continue
  for query in '/' '//*' '//@*' '//*[1]/text()' 'count(//*)'; do
    for head in '\x00\x00' '\x00\x01' '\x02\x01' '\x05\x00' '\x00\x03' '\x03\x03'; do
      n=$((n + 1))
      { printf "$head"; printf '%s\0' "$query"; tr -d '\000' < "$xml"; } \
        > "$fixture_seeds/seed$n"
    done
  done
done

# The file loader's seeds: every test fixture as a file of its own (mode 0).
file_seeds="$build/corpus/load_file_fixtures"
rm -rf "$file_seeds"
mkdir -p "$file_seeds"
n=0
for xml in tests/data/*.xml examples/*.xml; do
  [ -f "$xml" ] || continue
  n=$((n + 1))
  { printf '\x00'; cat "$xml"; } > "$file_seeds/seed$n"
done

# Runs one target to its end, its output in its log.
fuzz_target() {
  local target=$1
  local seeds=("fuzz/corpus/${target%_fuzz}")
  local options=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048
                 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-")
  case "$target" in
    options_fuzz)
      # The scanner reports errors on standard error; keep the log readable.
      options+=(-dict=fuzz/options.dict -max_len=512 -close_fd_mask=2) ;;
    engine_fuzz)
      seeds+=("$fixture_seeds")
      options+=(-dict=fuzz/xpath_xml.dict -max_len=4096) ;;
    asciify_fuzz)
      options+=(-max_len=1024) ;;
    load_file_fuzz)
      seeds+=("$file_seeds")
      options+=(-dict=fuzz/encodings.dict -max_len=4096) ;;
    html_fuzz)
      options+=(-dict=fuzz/html.dict -max_len=4096) ;;
    large_document_fuzz)
      # Each input is a document of up to 2 MB, answered three times.
      options+=(-dict=fuzz/xpath_xml.dict -max_len=1024) ;;
    by_record_fuzz)
      # The input only steers a generator of documents and queries.
      options+=(-max_len=512) ;;
  esac
  mkdir -p "$build/corpus/$target"
  "$build/fuzz/$target" "${options[@]}" "$build/corpus/$target" "${seeds[@]}" \
    >"$build/$target.log" 2>&1
}

pids=()
for target in "${targets[@]}"; do
  echo "== $target: ${seconds}s (log: $build/$target.log)"
  fuzz_target "$target" &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  log="$build/$target.log"
  if wait "${pids[$i]}"; then
    echo "== $target:"
    grep -E '^(#[0-9]+[[:space:]]+DONE|Done [0-9]+ runs|stat::)' "$log" || true
  else
    status=1
    echo "!! $target failed:" >&2
    tail -n 60 "$log" >&2
  fi
done
exit $status
