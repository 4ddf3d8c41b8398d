#!/usr/bin/env bash
# Shows that a result of 2 GiB or more, which run_query's signed 32-bit
# length cannot describe, comes out as the error text
#   **ERROR: Result too large (2 GiB or more)**
# and never as a wrapped length or a cut or garbled text, and that a result
# of exactly INT_MAX bytes, the largest there is, still prints whole; and
# that -a refuses a text whose escaped form would pass the limit without
# building it (at most 1.2 times the memory and 1.5 times the time of the
# same query without -a).
# Not a test for CI: it writes a 2 GiB document and needs about 7 GiB of
# memory and a minute or two. Prints each case with its time and peak memory.
#
# Usage: scripts/manual/result-too-large.sh [ZELKIN]   (default: build/zelkin)
set -euo pipefail
cd "$(dirname "$0")/../.."
zelkin=$(realpath "${1:-build/zelkin}")
[ -x "$zelkin" ] || { echo "no zelkin at $zelkin (run scripts/setup.sh)" >&2; exit 2; }
scratch=$(mktemp -d /tmp/zelkin-too-large.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

expected='**ERROR: Result too large (2 GiB or more)**'
int_max=2147483647
failures=0

# case LABEL EXPECT ARGS...: EXPECT is "error" (exactly the error line) or
# a byte count of standard output.
case_() {
  local label=$1 expect=$2
  shift 2
  local out=$scratch/out times=$scratch/time status=0
  /usr/bin/time -f '%e %M' -o "$times" "$zelkin" "$@" >"$out" 2>"$scratch/err" || status=$?
  read -r seconds kilobytes < <(tail -n 1 "$times")
  last_seconds=$seconds last_kilobytes=$kilobytes
  local size verdict=ok
  size=$(stat -c %s "$out")
  if [ "$expect" = error ]; then
    [ "$status" -eq 0 ] && [ "$(cat "$out")" = "$expected" ] && [ "$size" -eq $((${#expected} + 1)) ] ||
      verdict=FAILED
  else
    [ "$status" -eq 0 ] && [ "$size" -eq "$expect" ] || verdict=FAILED
  fi
  [ "$verdict" = ok ] || failures=$((failures + 1))
  printf '%-6s | %-58s | status %s | %11s bytes: %-45s | %6ss | %6s MB\n' "$verdict" "$label" \
    "$status" "$size" "$(head -c 45 "$out" | tr '\n' ' ')" "$seconds" "$((kilobytes / 1024))"
  [ ! -s "$scratch/err" ] || sed 's/^/       stderr: /' "$scratch/err" | head -n 3
}

# <a>TEXT</a> with a text node of the given size, streamed to the file.
text_document() {
  local file=$1 length=$2
  { printf '<a>'; head -c "$length" /dev/zero | tr '\0' 'x'; printf '</a>'; } >"$file"
}

echo "Writing the documents to $scratch ..."
text_document "$scratch/over.xml" $((int_max + 1))
text_document "$scratch/at-limit.xml" "$int_max"
# A 110 KB document whose node set prints 2 GiB: each of the 20,000 nested
# elements is printed with everything inside it, the 100 KB text included.
{
  for ((i = 0; i < 20000; i++)); do printf '<a>'; done
  head -c 102400 /dev/zero | tr '\0' 'y'
  for ((i = 0; i < 20000; i++)); do printf '</a>'; done
} >"$scratch/nested.xml"

case_ "get-text of a text node of 2 GiB (INT_MAX + 1 bytes)" error //a "$scratch/over.xml"
case_ "full query of the same text node (string(/a))" error -f 'string(/a)' "$scratch/over.xml"
case_ "full query printing it as a node set (-f /a)" error -f /a "$scratch/over.xml"
case_ "get-text of a text node of INT_MAX bytes (the limit)" $((int_max + 1)) //a \
  "$scratch/at-limit.xml"
if ! cmp -s "$scratch/out" <(head -c "$int_max" /dev/zero | tr '\0' 'x'; echo); then
  echo "FAILED | the text of INT_MAX bytes came out changed"
  failures=$((failures + 1))
fi
case_ "full query -f -r //a on 20,000 nested + 100 KB text" error -f -r //a "$scratch/nested.xml"
case_ "count //a on the same (no text: unaffected)" 6 -c //a "$scratch/nested.xml"

# 360,000,000 DEL bytes: 360 MB as they are, 2.16 GB escaped ("&#x7F;" each).
rm -f "$scratch/over.xml" "$scratch/at-limit.xml"
{ printf '<a>'; head -c 360000000 /dev/zero | tr '\0' '\177'; printf '</a>'; } >"$scratch/del.xml"
case_ "get-text of 360,000,000 DEL bytes (fits as it is)" 360000001 //a "$scratch/del.xml"
plain_seconds=$last_seconds plain_kilobytes=$last_kilobytes
case_ "the same with -a (2.16 GB escaped)" error -a //a "$scratch/del.xml"
if awk -v s="$last_seconds" -v k="$last_kilobytes" -v ps="$plain_seconds" -v pk="$plain_kilobytes" \
  'BEGIN { exit !(k <= 1.2 * pk && s <= 1.5 * ps) }'; then
  echo "ok     | -a: $(awk -v a="$last_kilobytes" -v b="$plain_kilobytes" 'BEGIN { printf "%.2f", a / b }')x the memory," \
    "$(awk -v a="$last_seconds" -v b="$plain_seconds" 'BEGIN { printf "%.2f", a / b }')x the time of the run without it"
else
  echo "FAILED | -a took ${last_seconds}s and $((last_kilobytes / 1024)) MB;" \
    "without it ${plain_seconds}s and $((plain_kilobytes / 1024)) MB (limits 1.5x and 1.2x)"
  failures=$((failures + 1))
fi

if [ $failures -ne 0 ]; then
  echo "$failures case(s) FAILED"
  exit 1
fi
echo "all cases as expected"
