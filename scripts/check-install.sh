#!/usr/bin/env bash
# Checks zelkin as a user gets it: the install rules (into a DESTDIR and
# with another prefix), the manual page (no formatter warning, every option
# described, every example and recipe run in bash and in zsh, its output
# exactly as the program prints it), the README's examples, the same way, and
# the bash and zsh completions. The release artefacts, the Debian package
# among them, are checked by scripts/check-release.sh.
# Installs the Debian packages it needs when they are missing, builds the
# program and its manual page in build/ (scripts/build.sh release), prints
# "N passed, N failed" and exits non-zero on any failure.
# Usage: scripts/check-install.sh
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
top=$PWD
build=$top/build

# --- Tools -------------------------------------------------------------------

# The build's own packages come with scripts/build.sh.
packages=(binutils gzip dpkg-dev groff-base man-db bash-completion zsh)
packages+=(jq)  # the manual's JSON recipe
scripts/install-packages.sh "${packages[@]}" || exit 1

. scripts/lib/checks.sh

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# --- Build -------------------------------------------------------------------

if ! scripts/build.sh release zelkin; then
  fail "build the program and its manual page in build/"
  echo "$passed passed, $failed failed"
  exit 1
fi
pass "build the program and its manual page in build/"

# The version that the program reports, "1.0.0" out of "zelkin (...) v1.0.0 (...)".
version=$("$build/zelkin" --version | sed -n '1s/.* v\([0-9][0-9.]*\) (.*/\1/p')
check "the program reports a version" test -n "$version"

# --- Install rules -----------------------------------------------------------

destdir=$tmp/destdir
# A prefix other than the default, to see that the install rules follow it.
check "cmake --install into a DESTDIR" \
  bash -c "DESTDIR=$(printf %q "$destdir") cmake --install $(printf %q "$build") --prefix /opt/zelkin >/dev/null"
same "DESTDIR install: exactly these files under the given prefix" \
  "$(installed_files opt/zelkin)" "$(files_under "$destdir")"
inst=$destdir/opt/zelkin
check "installed binary is executable" test -x "$inst/bin/zelkin"
same "installed binary runs the example" hello "$("$inst/bin/zelkin" //b examples/hello.xml)"
check "installed manual page is doc/zelkin.1, compressed" \
  cmp -s <(gzip -dc "$inst/share/man/man1/zelkin.1.gz") doc/zelkin.1
# gzip header: bytes 3 (flags: 0x08 = file name stored) and 4-7 (time stamp).
same "manual page compressed without name or time stamp (gzip -n)" "0 0 0 0 0" \
  "$(od -An -tu1 -j3 -N5 "$inst/share/man/man1/zelkin.1.gz" | awk '{$1 = $1 % 16 >= 8 ? 8 : 0; print}')"
check "installed bash completion is completions/zelkin.bash" \
  cmp -s "$inst/share/bash-completion/completions/zelkin" completions/zelkin.bash
check "installed zsh completion is completions/_zelkin" \
  cmp -s "$inst/share/zsh/vendor-completions/_zelkin" completions/_zelkin

prefix=$tmp/prefix
check "cmake --install --prefix" \
  bash -c "cmake --install $(printf %q "$build") --prefix $(printf %q "$prefix") >/dev/null"
check "cmake --install --prefix puts the binary under that prefix" test -x "$prefix/bin/zelkin"
same "man finds the page under the installed prefix" \
  "$prefix/share/man/man1/zelkin.1.gz" "$(MANPATH=$prefix/share/man man -w zelkin 2>&1)"

# --- Manual page -------------------------------------------------------------

same "groff -man -ww reports no warning" "" \
  "$(groff -man -Tutf8 -ww -z doc/zelkin.1 2>&1)"
same "man -l with all warnings reports nothing on the installed page" "" \
  "$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$inst/share/man/man1/zelkin.1.gz" 2>&1 >/dev/null)"
same "the page has no line wider than 80 columns at MANWIDTH=80" "" \
  "$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l doc/zelkin.1 2>/dev/null | col -bx | grep -E '^.{81,}')"
same "the page's title line names the program's version" "zelkin $version" \
  "$(sed -n 's/^\.TH ZELKIN 1 [^ ]* "\([^"]*\)" .*/\1/p' doc/zelkin.1)"

# The page as a reader sees it, and its OPTIONS section.
page=$(LC_ALL=C.UTF-8 MANWIDTH=100 man -l doc/zelkin.1 2>/dev/null | col -bx)
options_section=$(printf '%s\n' "$page" | sed -n '/^OPTIONS$/,/^[A-Z]/p')
# Each option line of --help ("  -g, --get-text ..."), and those it leaves
# out: with a short form, and long only (as OPTIONS shows them).
help_options=$("$build/zelkin" --help | sed -n 's/^  \(-., --[a-z-]*\(=[A-Z]*\)\{0,1\}\) .*/\1/p')
options_not_in_help=("-q, --query=QUERY" "-l, --list" "-z, --null" "-H, --with-filename"
                     "-m, --match=QUERY" "-N, --xmlns PREFIX=URI" "-p, --parse=FORMAT"
                     "-b, --by-record" "-k, --keep-space")
options_not_in_help+=("-j, --json" "-u, --unmatched-status")
long_only_options=("--verbose" "--var NAME=VALUE")
same "--help lists the 12 options with both forms" 12 "$(printf '%s\n' "$help_options" | wc -l)"
while IFS= read -r option; do
  if grep -qxF -- "       $option" <<<"$options_section"; then
    pass "OPTIONS describes $option"
  else
    fail "OPTIONS describes $option"
  fi
done < <(printf '%s\n' "$help_options" "${options_not_in_help[@]}" "${long_only_options[@]}")
for section in NAME SYNOPSIS DESCRIPTION OPTIONS INPUT OUTPUT "EXIT STATUS" DIAGNOSTICS \
               EXAMPLES SCRIPTING TROUBLESHOOTING CAVEATS "SEE ALSO"; do
  check "the page has the section $section" grep -qx -- "$section" <<<"$page"
done
check "SEE ALSO names xmllint(1) and xmlstarlet(1)" \
  grep -q 'xmllint(1), xmlstarlet(1)' <<<"$(printf '%s\n' "$page" | sed -n '/^SEE ALSO$/,$p')"

# Every example block of the page is checked. A block after the comment
# '.\" check: file NAME' is written to NAME; in a block after '.\" check: run',
# each line that begins with "$ " is a command, and the lines after it are
# its standard output and standard error, merged, byte for byte. A block
# after '.\" check: script' is one command of several lines, and the block
# after '.\" check: output' that must follow it is that command's output.
unroff() {  # the text that one line of an example block shows
  local s=$1
  s=${s//'\e'/$'\001'}
  s=${s//'\(aq'/\'}
  s=${s//'\(dq'/\"}
  s=${s//'\(ga'/\`}
  s=${s//'\-'/-}
  s=${s//'\&'/}
  s=${s//'\[u00E9]'/$'\xc3\xa9'}
  s=${s//'\[u20AC]'/$'\xe2\x82\xac'}
  s=${s//'\[u00AB]'/$'\xc2\xab'}
  s=${s//'\[u00BB]'/$'\xc2\xbb'}
  [[ $s == *\\* ]] && return 1  # an escape this reader does not know
  printf '%s' "${s//$'\001'/\\}"
}
# Example sessions: each command with the output expected from it. The
# commands of one source run in one shell, in order, so that a command sees
# what the ones before it did.
expect=$tmp/expected
new_session() {  # NAME
  session=$1
  mkdir -p "$expect/$session"
  : >"$expect/$session.sh"
  ncommands=0
  current=''
}
close_command() {
  [ -n "$current" ] && printf '\n} >%q 2>&1 </dev/null\n' \
    "$expect/$session/$current.actual" >>"$expect/$session.sh"
  current=''
}
add_command() {  # COMMAND
  close_command
  ncommands=$((ncommands + 1))
  current=$ncommands
  printf '%s\n' "$1" >"$expect/$session/$current.command"
  : >"$expect/$session/$current.output"
  printf '{ %s' "$1" >>"$expect/$session.sh"
}
add_output() {  # LINE
  printf '%s\n' "$1" >>"$expect/$session/$current.output"
}
# run_session DIRECTORY LABEL: runs the commands in a copy of DIRECTORY with
# the installed zelkin, once in bash and once in zsh, as a reader may paste
# them into either (zsh, for one, refuses an unquoted //b[2] that matches no
# file).
run_session() {
  close_command
  local sh
  for sh in bash zsh; do
    rm -rf "$1.$sh"
    cp -r "$1" "$1.$sh"
    run_session_in "$1.$sh" "$2 ($sh)" "$sh"
  done
}
run_session_in() {  # DIRECTORY LABEL SHELL
  local -a shell=(bash --norc --noprofile)
  [ "$3" == zsh ] && shell=(zsh -f)
  (cd "$1" && PATH=$inst/bin:$PATH LC_ALL=C.UTF-8 "${shell[@]}" "$expect/$session.sh")
  local n command
  for ((n = 1; n <= ncommands; n++)); do
    command=$(sed -n '1p; 2s/.*/.../p' "$expect/$session/$n.command" | paste -sd' ')
    if cmp -s "$expect/$session/$n.output" "$expect/$session/$n.actual"; then
      pass "$2: $command"
    else
      fail "$2: $command"
      diff "$expect/$session/$n.output" "$expect/$session/$n.actual" | sed 's/^/      /'
    fi
  done
}

work=$tmp/man-examples
mkdir -p "$work"
new_session man
role=''
in_block=''
script=''          # the lines of the script block being read
awaiting_output='' # set from a script block's end to the next block
lineno=0
example_errors=0
block_error() { fail "manual page line $lineno: $*"; example_errors=$((example_errors + 1)); }
while IFS= read -r line; do
  lineno=$((lineno + 1))
  if [ -z "$in_block" ]; then
    case $line in
      '.\" check: file '*) role="file ${line#'.\" check: file '}" ;;
      '.\" check: run') role=run ;;
      '.\" check: script') role=script ;;
      '.\" check: output') role=output ;;
      .EX)
        [ -n "$role" ] || block_error "example block with no check comment before it"
        if [ -n "$awaiting_output" ] && [ "$role" != output ]; then
          block_error "a script block with no output block after it"
        elif [ -z "$awaiting_output" ] && [ "$role" == output ]; then
          block_error "an output block with no script block before it"
        fi
        awaiting_output=''
        script=''
        in_block=yes
        [ "${role%% *}" == file ] && : >"$work/${role#file }"
        ;;
    esac
    continue
  fi
  if [ "$line" == .EE ]; then
    if [ "$role" == script ]; then
      add_command "${script%$'\n'}"
      awaiting_output=yes
    else
      close_command
    fi
    in_block=''
    role=''
    continue
  fi
  case $line in
    .* | \'*) block_error "request inside an example block: $line"; continue ;;
  esac
  if ! text=$(unroff "$line"); then
    block_error "escape not known to this check: $line"
    continue
  fi
  case $role in
    file\ *) printf '%s\n' "$text" >>"$work/${role#file }" ;;
    run)
      if [[ $text == '$ '* ]]; then
        add_command "${text#'$ '}"
      elif [ -n "$current" ]; then
        add_output "$text"
      else
        block_error "output before any command"
      fi
      ;;
    script) script+=$text$'\n' ;;
    output) [ -n "$current" ] && add_output "$text" ;;
  esac
done <doc/zelkin.1
[ -z "$awaiting_output" ] || block_error "a script block with no output block after it"
[ "$example_errors" -eq 0 ] && pass "every example block of the page is readable"
for example in hello.xml feed.xml; do
  check "the page's $example is examples/$example" cmp -s "$work/$example" "examples/$example"
done
check "the page has examples to run" test "$ncommands" -ge 20
# The page shows at least what the program's own examples text shows, the
# same words, though the page quotes each query for bash and zsh.
# shell_words COMMAND: its words as the shell passes them, without globbing.
# It is used only on zelkin commands without ;, |, &, $ or `, and since one
# could still redirect, a restricted bash that finds no other program reads it.
shell_words() {
  env PATH=/nonexistent "$BASH" -r -c 'set -f; eval "set -- $1"; printf "%s\n" "$@"' _ "$1" \
    2>/dev/null | paste -sd$'\t'
}
page_commands=$(for file in "$expect"/man/*.command; do
                  command=$(cat "$file")
                  [[ $command == 'zelkin '* && $command != *[\;\|\&\$\`]* ]] &&
                    [ "$(wc -l <"$file")" -eq 1 ] && shell_words "$command"
                done)
while IFS= read -r command; do
  if grep -qxF -- "$(shell_words "$command")" <<<"$page_commands"; then
    pass "the page shows the --examples command: $command"
  else
    fail "the page shows the --examples command: $command"
  fi
done < <("$build/zelkin" --examples | sed -n 's/^> //p')
run_session "$work" "man page example"

# --- README ------------------------------------------------------------------

# The console blocks of the README:
# lines that begin with "$ " are commands, run from a folder that holds
# examples/ as the repository does, and the lines after each are its output.
for guide in README.md; do
  [ -f "$guide" ] || continue
  new_session "guide-$(basename "$guide" .md)"
  work=$tmp/$session
  mkdir -p "$work"
  cp -r examples "$work/"
  in_block=''
  lineno=0
  while IFS= read -r line; do
    lineno=$((lineno + 1))
    if [ -z "$in_block" ]; then
      [ "$line" == '```console' ] && in_block=yes
      continue
    fi
    if [ "$line" == '```' ]; then
      close_command
      in_block=''
    elif [[ $line == '$ '* ]]; then
      add_command "${line#'$ '}"
    elif [ -n "$current" ]; then
      add_output "$line"
    else
      fail "$guide line $lineno: output before any command"
    fi
  done <"$guide"
  check "$guide has examples to run" test "$ncommands" -ge 10
  run_session "$work" "$guide example"
done

# --- bash completion ---------------------------------------------------------

check "bash completion parses" bash -n completions/zelkin.bash
mkdir -p "$tmp/files/sub"
touch "$tmp/files/a.xml" "$tmp/files/b.txt"
# Runs in a plain bash with bash-completion loaded, where the completion is
# found the way bash-completion finds it on first use: by the command's name,
# in bash-completion/completions under XDG_DATA_DIRS.
cat >"$tmp/complete.sh" <<'EOF'
source /usr/share/bash-completion/bash_completion
shopt -s extdebug
__load_completion zelkin
registration=$(complete -p zelkin 2>&1)
where=$(declare -F _zelkin)
echo "loaded: ${registration% zelkin} from ${where##* }"
compopt() { nospace=''; [[ "$*" == *'-o nospace'* ]] && nospace=' (nospace)'; :; }
# try_completion LINE: the words of LINE, split as bash splits them at blanks and
# at "=", the last one being the word under the cursor.
try_completion() {
  local - line=$1 word piece
  set -f
  local -a split=()
  for word in $line; do
    while [[ $word == *=* ]]; do
      piece=${word%%=*}
      [[ -n $piece ]] && split+=("$piece")
      split+=("=")
      word=${word#*=}
    done
    [[ -n $word ]] && split+=("$word")
  done
  set +f
  [[ $line == *' ' ]] && split+=("")
  COMP_WORDS=("${split[@]}")
  COMP_CWORD=$((${#split[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  nospace=''
  _zelkin zelkin "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd' '
  [[ -n $nospace ]] && echo "$nospace"
  :
}
EOF
bash_complete() {  # LINE
  (cd "$tmp/files" &&
   BASH_COMPLETION_USER_DIR=$tmp/no-user-completions XDG_DATA_DIRS=$inst/share \
   bash --norc --noprofile -c "source $(printf %q "$tmp/complete.sh") >/dev/null; try_completion $(printf %q "$1")" 2>&1)
}
same "bash-completion loads the installed completion by name" \
  "loaded: complete -F _zelkin from $inst/share/bash-completion/completions/zelkin" \
  "$(cd "$tmp/files" && BASH_COMPLETION_USER_DIR=$tmp/no-user-completions \
     XDG_DATA_DIRS=$inst/share bash --norc --noprofile -c "source $(printf %q "$tmp/complete.sh")" 2>&1)"
# Every option the program has, with "=" after those that take an argument.
long_expected=$(printf '%s\n' "$help_options" "${options_not_in_help[@]}" \
                  "${long_only_options[@]}" |
  sed 's/^\(\(-., \)\{0,1\}--[a-z-]*\) [A-Z]*=.*/\1=/' |
  sed -n 's/.*\(--[a-z-]*=\{0,1\}\).*/\1/p' |
  LC_ALL=C sort | paste -sd' ')
short_expected=$(printf '%s\n' "$help_options" "${options_not_in_help[@]}" |
  sed -n 's/^\(-.\),.*/\1/p' | LC_ALL=C sort | paste -sd' ')
same "zelkin --<TAB> offers every long option" "$long_expected" "$(bash_complete 'zelkin --')"
same "zelkin -<TAB> offers every option" \
  "$(printf '%s\n' $short_expected $long_expected | LC_ALL=C sort | paste -sd' ')" \
  "$(bash_complete 'zelkin -')"
same "zelkin --fu<TAB> gives --full-query" "--full-query" "$(bash_complete 'zelkin --fu')"
same "zelkin --li<TAB> gives --list" "--list" "$(bash_complete 'zelkin --li')"
same "zelkin --inp<TAB> gives --input= and no space" "--input=
 (nospace)" "$(bash_complete 'zelkin --inp')"
same "zelkin -i <TAB> lists files" "a.xml b.txt sub" "$(bash_complete 'zelkin -i ')"
same "zelkin -p <TAB> offers the formats" "auto html xml" "$(bash_complete 'zelkin -p ')"
same "zelkin --parse=<TAB> offers the formats" "auto html xml" "$(bash_complete 'zelkin --parse=')"
same "zelkin --pa=h<TAB> (abbreviated) gives html" "html" "$(bash_complete 'zelkin --pa=h')"
same "zelkin -cp <TAB> (p ends a group) offers the formats" "auto html xml" \
  "$(bash_complete 'zelkin -cp ')"
same "zelkin -p html //b <TAB> (INFILE) lists files" "a.xml b.txt sub" \
  "$(bash_complete 'zelkin -p html //b ')"
same "zelkin --input=<TAB> lists files" "a.xml b.txt sub" "$(bash_complete 'zelkin --input=')"
same "zelkin --inp=a<TAB> (abbreviated) completes a file" "a.xml" "$(bash_complete 'zelkin --inp=a')"
same "zelkin -ri <TAB> (i ends a group) lists files" "a.xml b.txt sub" "$(bash_complete 'zelkin -ri ')"
same "zelkin //b <TAB> (INFILE) lists files" "a.xml b.txt sub" "$(bash_complete 'zelkin //b ')"
same "zelkin -f -d '[]' //b <TAB> (INFILE after an option's argument) lists files" \
  "a.xml b.txt sub" "$(bash_complete "zelkin -f -d '[]' //b ")"
same "zelkin --delim x //b <TAB> (INFILE) lists files" "a.xml b.txt sub" \
  "$(bash_complete 'zelkin --delim x //b ')"
same "zelkin -- -x <TAB> (INFILE after --) lists files" "a.xml b.txt sub" \
  "$(bash_complete 'zelkin -- -x ')"
same "zelkin <TAB> (QUERY) offers nothing" "" "$(bash_complete 'zelkin ')"
same "zelkin -i a.xml <TAB> (QUERY) offers nothing" "" "$(bash_complete 'zelkin -i a.xml ')"
same "zelkin -d <TAB> (a delimiter) offers nothing" "" "$(bash_complete 'zelkin -d ')"
same "zelkin --delim=<TAB> offers nothing" "" "$(bash_complete 'zelkin --delim=')"
same "zelkin -q <TAB> (a query) offers nothing" "" "$(bash_complete 'zelkin -q ')"
same "zelkin //b a.xml <TAB> (past INFILE) offers nothing" "" "$(bash_complete 'zelkin //b a.xml ')"
same "zelkin -m <TAB> (a query) offers nothing" "" "$(bash_complete 'zelkin -m ')"
same "zelkin --var <TAB> (NAME=VALUE) offers nothing" "" "$(bash_complete 'zelkin --var ')"
same "zelkin -N <TAB> (PREFIX=URI) offers nothing" "" "$(bash_complete 'zelkin -N ')"
same "zelkin --xm <TAB> (PREFIX=URI) offers nothing" "" "$(bash_complete 'zelkin --xm ')"
same "zelkin -cN p=u //b <TAB> (INFILE) lists files" "a.xml b.txt sub" \
  "$(bash_complete 'zelkin -cN p=u //b ')"
same "zelkin -H //b a.xml <TAB> (another input) lists files" "a.xml b.txt sub" \
  "$(bash_complete 'zelkin -H //b a.xml ')"
same "zelkin -cH -m //a //b a.xml <TAB> (another input) lists files" "a.xml b.txt sub" \
  "$(bash_complete 'zelkin -cH -m //a //b a.xml ')"
same "zelkin --with //b a.xml b.txt <TAB> (another input) lists files" "a.xml b.txt sub" \
  "$(bash_complete 'zelkin --with //b a.xml b.txt ')"
same "zelkin //b -<TAB> (options have ended) offers no option" "" "$(bash_complete 'zelkin //b -')"

# --- zsh completion ----------------------------------------------------------

check "zsh completion parses" zsh -n completions/_zelkin
same "compinit registers _zelkin for zelkin from vendor-completions" "_zelkin" \
  "$(HOME=$tmp zsh -f -c "fpath=($(printf %q "$inst/share/zsh/vendor-completions") \$fpath)
      autoload -Uz compinit && compinit -u -d $(printf %q "$tmp/zcompdump")
      print -r -- \$_comps[zelkin]" 2>&1)"

# What zsh offers for a command line, read off an interactive zsh in a
# pseudo-terminal: every match that the completion functions add is printed
# between markers.
cat >"$tmp/zsh-init.zsh" <<'EOF'
PROMPT=''
autoload -Uz compinit && compinit -u -d "$ZT/zcompdump"
zstyle ':completion:*' list-grouped false
compprefuncs=(zt_start)
comppostfuncs=(zt_end)
zt_start() { print -n '<<START>>' }
zt_end() { print -n '<<END>>'; exit }
compadd() {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return $?; fi
  local -a hits
  builtin compadd -A hits "$@"
  (( $#hits )) || return 1
  local h; for h in $hits; do print -n -- "<<M>>$h"; done
  builtin compadd "$@"
}
bindkey '^I' complete-word
EOF
cat >"$tmp/zsh-complete.zsh" <<'EOF'
zmodload zsh/zpty
zpty z ZT=$ZT zsh -f -i
zpty -w z "fpath=(${(q)1} \$fpath); source ${(q)ZT}/zsh-init.zsh; cd ${(q)ZT}/files"
zpty -w z "$2"$'\t'
local line all=''
while zpty -r z line; do all+=$line; [[ $all == *'<<END>>'* ]] && break; done
all=${all#*<<START>>}
all=${all%%<<END>>*}
print -rl -- ${(s:<<M>>:)all}
zpty -d z
EOF
zsh_complete() {  # LINE
  HOME=$tmp ZT=$tmp timeout 20 zsh -f "$tmp/zsh-complete.zsh" "$inst/share/zsh/vendor-completions" "$1" \
    2>&1 | LC_ALL=C sort | paste -sd' '
}
same "zsh: zelkin --fu<TAB> gives --full-query" "--full-query" "$(zsh_complete 'zelkin --fu')"
same "zsh: zelkin -<TAB> offers every option" \
  "$(printf '%s\n' $short_expected ${long_expected//=/} | LC_ALL=C sort | paste -sd' ')" \
  "$(zsh_complete 'zelkin -')"
same "zsh: zelkin -i <TAB> lists files" "a.xml b.txt sub" "$(zsh_complete 'zelkin -i ')"
same "zsh: zelkin --input=<TAB> lists files" "a.xml b.txt sub" "$(zsh_complete 'zelkin --input=')"
same "zsh: zelkin //b <TAB> (INFILE) lists files" "a.xml b.txt sub" "$(zsh_complete 'zelkin //b ')"
same "zsh: zelkin <TAB> (QUERY) offers nothing" "" "$(zsh_complete 'zelkin ')"
same "zsh: zelkin -d <TAB> (a delimiter) offers nothing" "" "$(zsh_complete 'zelkin -d ')"
same "zsh: zelkin -m <TAB> (a query) offers nothing" "" "$(zsh_complete 'zelkin -m ')"
same "zsh: zelkin -N <TAB> (PREFIX=URI) offers nothing" "" "$(zsh_complete 'zelkin -N ')"
same "zsh: zelkin -p <TAB> offers the formats" "auto html xml" "$(zsh_complete 'zelkin -p ')"
same "zsh: zelkin --parse=<TAB> offers the formats" "auto html xml" "$(zsh_complete 'zelkin --parse=')"
same "zsh: zelkin -N p=u //b <TAB> (INFILE) lists files" "a.xml b.txt sub" \
  "$(zsh_complete 'zelkin -N p=u //b ')"
same "zsh: zelkin -H //b a.xml <TAB> (another input) lists files" "a.xml b.txt sub" \
  "$(zsh_complete 'zelkin -H //b a.xml ')"
same "zsh: zelkin //b -<TAB> (options have ended) offers no option" "" "$(zsh_complete 'zelkin //b -')"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
