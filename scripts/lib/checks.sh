# The check scripts' counters and verdicts, sourced by check-install.sh and
# check-release.sh. Each prints one line per check; the caller ends with
# the "N passed, N failed" line.
passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok:   $*"; }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }
# check DESCRIPTION COMMAND...: passes when COMMAND succeeds.
check() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
# same DESCRIPTION EXPECTED ACTUAL
same() {
  if [ "$2" == "$3" ]; then
    pass "$1"
  else
    fail "$1"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | sed 's/^/      /'
  fi
}
# files_under DIR: the files and links under DIR, relative to it, in C order.
files_under() {
  (cd "$1" 2>/dev/null && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
}
# installed_files PREFIX: what `cmake --install` puts under PREFIX (given
# without its leading /), in C order.
installed_files() {
  printf "$1/%s\n" bin/zelkin share/bash-completion/completions/zelkin \
    share/man/man1/zelkin.1.gz share/zsh/vendor-completions/_zelkin
}
