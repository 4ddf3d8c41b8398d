#!/usr/bin/env bash
# Feeds zelkin the inputs that break XML tools and prints, for each, what it
# answered (the first bytes of standard output and its size, the exit
# status) with the wall time and the peak memory. Not a test: the answers
# are checked by tests/hostile_test.cpp where that is cheap; this shows the
# heavy cases at full size and what they cost.
#
# Usage: scripts/manual/hostile-inputs.sh [ZELKIN]   (default: build/zelkin)
# Scratch files go to a folder under /tmp, removed at the end. Every run is
# capped at 12 GiB of address space so that a runaway cannot take the
# machine; the largest case needs about 5 GiB.
set -euo pipefail
cd "$(dirname "$0")/../.."
zelkin=$(realpath "${1:-build/zelkin}")
[ -x "$zelkin" ] || { echo "no zelkin at $zelkin (run scripts/setup.sh)" >&2; exit 2; }
command -v python3 >/dev/null || { echo "python3 is needed to make the inputs" >&2; exit 2; }
scratch=$(mktemp -d /tmp/zelkin-hostile.XXXXXX)
chmod 755 "$scratch"
trap 'rm -rf "$scratch"' EXIT

# One row: label, then the command line after "zelkin"; standard input from
# $stdin_file when that is set, the program run through ${runner[@]} when
# that is set.
stdin_file=""
runner=()
row() {
  local label=$1
  shift
  local out=$scratch/out err=$scratch/err times=$scratch/time status=0
  ( ulimit -v 12582912; /usr/bin/time -f '%e %M' -o "$times" \
      timeout 300 "${runner[@]}" "$zelkin" "$@" <"${stdin_file:-/dev/null}" >"$out" 2>"$err" ) ||
    status=$?
  local shown
  shown=$(head -c 60 "$out" | tr '\n\t' '  ' | LC_ALL=C tr -c '[:print:]' '?')
  [ "$(stat -c %s "$out")" -le 60 ] || shown="$shown..."
  local err_shown
  err_shown=$(head -n 1 "$err" | tr -d '\n' | head -c 40 | LC_ALL=C tr -c '[:print:]' '?')
  read -r seconds kilobytes < <(tail -n 1 "$times")
  printf '| %-44s | %-66s | %11s | %s | %-40s | %7ss | %6s MB |\n' "$label" "$shown" \
    "$(stat -c %s "$out")" "$status" "$err_shown" "$seconds" "$((kilobytes / 1024))"
}

echo "Making the inputs in $scratch ..."
python3 - "$scratch" <<'EOF'
import sys
d = sys.argv[1]
n = 1000000
with open(f"{d}/deep.xml", "w") as f:
    f.write("<a>" * n + "x" + "</a>" * n)
with open(f"{d}/attribute.xml", "w") as f:
    f.write("<a x='" + "v" * (100 << 20) + "'>t</a>")
with open(f"{d}/parentheses", "w") as f:
    f.write("(" * 10000 + "1" + ")" * 10000)
with open(f"{d}/predicates", "w") as f:
    f.write("a[" * 10000 + "1" + "]" * 10000)
with open(f"{d}/steps", "w") as f:
    f.write("/".join(["a"] * 10000))
EOF
head -c $((16 << 20)) /dev/urandom >"$scratch/random.bin"
{ printf '<a>'; head -c $((16 << 20)) /dev/urandom | tr -d '\000<&'; printf '</a>'; } \
  >"$scratch/random-text.xml"
mkfifo "$scratch/pipe.xml"
printf '<a>secret</a>' >"$scratch/secret.xml"
chmod 000 "$scratch/secret.xml"
mkdir "$scratch/folder.xml"

printf '| %-44s | %-66s | %11s | %s | %-40s | %8s | %9s |\n' input "standard output" \
  "out bytes" "st" "standard error" time "peak mem"
printf '|%s|%s|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..46})" \
  "$(printf -- '-%.0s' {1..68})" "$(printf -- '-%.0s' {1..13})" "---" \
  "$(printf -- '-%.0s' {1..42})" "----------" "-----------"

deep=$scratch/deep.xml
row "deep 1e6: get-text //a[not(a)]" '//a[not(a)]' "$deep"
row "deep 1e6: get-text -r / (raw print)" -r / "$deep"
row "deep 1e6: get-text / (indented: ~5e11 B)" / "$deep"
row "deep 1e6: full -f -r /a (raw print)" -f -r /a "$deep"
row "deep 1e6: full -f / (indented)" -f / "$deep"
row "deep 1e6: full -f count(//a)" -f 'count(//a)' "$deep"
row "deep 1e6: full -f string(/)" -f 'string(/)' "$deep"
row "deep 1e6: count //a" -c '//a' "$deep"
row "deep 1e6: count //a[ancestor::a]" -c '//a[ancestor::a]' "$deep"
row "deep 1e6: -a -t //a[not(a)]" -a -t '//a[not(a)]' "$deep"
stdin_file=$deep row "deep 1e6 on stdin: count //a" -@ -c '//a'

attribute=$scratch/attribute.xml
row "100 MB attribute: get-text //@x" '//@x' "$attribute"
row "100 MB attribute: -a //@x" -a '//@x' "$attribute"
row "100 MB attribute: -t //@x" -t '//@x' "$attribute"
row "100 MB attribute: -f //@x" -f '//@x' "$attribute"
row "100 MB attribute: -f / (print)" -f / "$attribute"
row "100 MB attribute: -f string-length(//@x)" -f 'string-length(//@x)' "$attribute"
row "100 MB attribute: count //@x" -c '//@x' "$attribute"

for q in parentheses predicates steps; do
  query=$(cat "$scratch/$q")
  row "10,000 nested $q: get-text" -- "$query" '<a><a>x</a></a>'
  row "10,000 nested $q: full" -f -- "$query" '<a><a>x</a></a>'
  row "10,000 nested $q: count" -c -- "$query" '<a><a>x</a></a>'
done

row "directory as INFILE: get-text" //a "$scratch/folder.xml"
row "directory as INFILE: count" -c //a "$scratch/folder.xml"
row "named pipe as INFILE (no writer): get-text" //a "$scratch/pipe.xml"
row "named pipe as INFILE (no writer): count" -c //a "$scratch/pipe.xml"
row "/dev/zero as INFILE: get-text" //a /dev/zero
row "/dev/zero as INFILE: count" -c //a /dev/zero
if [ "$(id -u)" -ne 0 ]; then
  row "unreadable file (mode 000)" //a "$scratch/secret.xml"
elif command -v setpriv >/dev/null; then
  # Root reads any file; as nobody the permissions count.
  runner=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  row "unreadable file (mode 000), run as nobody" //a "$scratch/secret.xml"
  row "unreadable file, as nobody: count" -c //a "$scratch/secret.xml"
  runner=()
else
  echo "| unreadable file: skipped (root, and no setpriv to drop to nobody) |"
fi

row "query not UTF-8: \\xFF" $'\xff' '<a>x</a>'
row "query not UTF-8: literal \\xC3" $'//a[.=\'\xc3\']' $'<a>\xc3</a>'
row "option not UTF-8: -\\xFF" $'-\xff' //a '<a>x</a>'
row "INFILE name not UTF-8" //a $'\xff\xfe.xml'
row "XML text not UTF-8, -a" -a //a $'<a>\xff</a>'
row "delimiters not UTF-8" -d $'\xff\xfe' //a '<a>x</a>'

stdin_file=$scratch/random.bin row "16 MB random bytes on stdin: get-text" -@ //a
stdin_file=$scratch/random.bin row "16 MB random bytes on stdin: count" -@ -c //a
stdin_file=$scratch/random-text.xml row "16 MB random text in <a> on stdin" -@ -f 'string-length(/a)'
stdin_file=$scratch/random-text.xml row "the same, -a" -@ -a //a
