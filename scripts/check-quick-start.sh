#!/usr/bin/env bash
# Checks the README's Quick start as a new user meets it, in a fresh clone
# of the last commit elsewhere: `scripts/setup.sh && build/zelkin //b
# examples/hello.xml` must print hello (set-up installs what is missing,
# fetches pugixml's source and builds the program), and the step the README
# offers next, `sudo cmake --install build`, must then install the program
# and its manual page under /usr/local. That install goes into a scratch
# DESTDIR, so that the machine is left as it is; root is not needed for it.
# Uncommitted changes are not in the clone: it checks the last commit.
# Prints one line per check and "N passed, N failed", and exits non-zero on
# any failure.
# Usage: scripts/check-quick-start.sh
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
top=$PWD

scripts/install-packages.sh git || exit 1
. scripts/lib/checks.sh

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if [ -n "$(git status --porcelain --untracked-files=no 2>/dev/null)" ]; then
  echo "      NOTE: the tree has uncommitted changes, which the clone does not hold"
fi

clone=$tmp/zelkin
if ! git clone -q --no-local "$top" "$clone" >"$tmp/clone.log" 2>&1; then
  cat "$tmp/clone.log"
  fail "git clone of the last commit"
  echo "$passed passed, $failed failed"
  exit 1
fi
check "the fresh clone holds no fetched or built files" \
  test ! -e "$clone/build-deps" -a ! -e "$clone/build"

# The README's first command, exactly.
(cd "$clone" && scripts/setup.sh && build/zelkin //b examples/hello.xml) \
  >"$tmp/quick-start.out" 2>"$tmp/quick-start.err"
status=$?
sed 's/^/      set-up: /' "$tmp/quick-start.err"
same "scripts/setup.sh && build/zelkin //b examples/hello.xml: status 0" 0 "$status"
same "scripts/setup.sh && build/zelkin //b examples/hello.xml prints hello" hello \
  "$(cat "$tmp/quick-start.out")"

# The README's next step, with the default prefix it names, under DESTDIR.
root=$tmp/root
if (cd "$clone" && DESTDIR=$root cmake --install build) >"$tmp/install.log" 2>&1; then
  pass "then cmake --install build (into a DESTDIR)"
else
  cat "$tmp/install.log"
  fail "then cmake --install build (into a DESTDIR)"
fi
same "it installs exactly these files under /usr/local" \
  "$(installed_files usr/local)" "$(files_under "$root")"
same "the installed zelkin prints hello" hello \
  "$("$root/usr/local/bin/zelkin" //b "$clone/examples/hello.xml" 2>&1)"
check "the installed manual page is doc/zelkin.1" \
  cmp -s <(gzip -dc "$root/usr/local/share/man/man1/zelkin.1.gz" 2>/dev/null) "$clone/doc/zelkin.1"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
