#!/usr/bin/env bash
# Writes the diffs of patches/pugixml/ again from a patched tree, so that
# every patch has one format: its DEP-3 header (Description with its long
# text, Author, Forwarded, Last-Update, and no other field), a line "---",
# then what `git diff` prints for that patch alone: a/ and b/ paths, an
# index line, and the function or class around each hunk in its "@@" line.
# Each diff is made against the source with the patches before it in the
# series applied, so the series applies with `patch -p1 --fuzz=0`, in order,
# as cmake/pugixml.cmake applies it. A patch whose diff changes gets
# today's date (UTC) as its Last-Update; its header is otherwise kept.
#
# Usage: scripts/refresh-pugixml-patches.sh [--check | --tree DIR | --from DIR]
#   (none)      apply the series to the fetched source, one git commit per
#               patch, and write every patch's diff from its commit
#   --check     change nothing; fail, naming them, when patches are not as
#               a refresh would write them
#   --tree DIR  make DIR (new) a git repository of the fetched source with
#               one commit per patch, in the series' order, each with the
#               patch's file name as its subject: the tree to edit a patch
#               in (amend its commit, for instance with git rebase -i), or
#               to add one (a commit whose subject is the new file's name)
#   --from DIR  write every patch's diff from DIR's commits after its first:
#               one per name in the series, in order, subjects as above. A
#               new patch's file must exist already, holding its header and
#               the line "---".
# The source is build-deps/pugixml-src (scripts/fetch-pugixml-source.sh),
# or the folder in ZELKIN_PUGIXML_SOURCE. Afterwards the series is applied
# to a fresh copy of it and must give the tree the diffs were taken from.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
patches=$top/patches/pugixml
source=${ZELKIN_PUGIXML_SOURCE:-$top/build-deps/pugixml-src}

usage() {
  echo "usage: scripts/refresh-pugixml-patches.sh [--check | --tree DIR | --from DIR]" >&2
  exit 2
}
die() {
  echo "refresh-pugixml-patches.sh: $*" >&2
  exit 1
}

mode=refresh
tree=
case "${1:-}" in
  "") ;;
  --check) mode=check ;;
  --tree | --from)
    [ $# -eq 2 ] || usage
    mode=${1#--}
    tree=$2
    ;;
  *) usage ;;
esac
[ "$mode" = tree ] || [ "$mode" = from ] || [ $# -le 1 ] || usage

[ -f "$source/src/pugixml.cpp" ] ||
  die "no pugixml source in $source: run scripts/fetch-pugixml-source.sh"

# The series' names, as cmake/pugixml.cmake reads them: '#' to the end of a
# line is a comment, blank lines are skipped.
mapfile -t series < <(sed -e 's/#.*//' -e 's/[[:space:]]*$//' -e 's/^[[:space:]]*//' \
                        "$patches/series" | grep -v '^$')
[ ${#series[@]} -gt 0 ] || die "patches/pugixml/series names no patch"

# The hunk context: the nearest line above a hunk that heads a function or
# a class. pugixml indents its functions by one or two tabs, inside its
# namespace macros and classes, where git's own patterns see only the
# macro; statements and declarations are not taken. The first group of the
# pattern that matches is the text shown, without the indentation.
tab=$'\t'
funcname="!^[ $tab]*(if|else|for|while|do|switch|case|return|goto|throw|delete|new|sizeof|using|typedef)([^A-Za-z_0-9]|\$)
^$tab{0,2}((class|struct|union|enum)[ $tab]+[A-Za-z_][^;]*)\$
^$tab{1,2}([A-Za-z_~][A-Za-z_0-9:<>*&, ~]*\\([^;]*)\$
^([A-Za-z_].*)\$"

attributes='*.cpp diff=pugixml
*.hpp diff=pugixml
*.h diff=pugixml'

# git in DIR, with the settings that the diffs' format depends on given
# here rather than taken from the machine's or the tree's configuration.
git_in() {
  git -C "$1" -c core.abbrev=7 -c diff.noprefix=false -c diff.mnemonicPrefix=false \
    -c core.quotePath=true -c diff.pugixml.xfuncname="$funcname" \
    -c user.name=zelkin -c user.email=zelkin@invalid -c commit.gpgSign=false "${@:2}"
}

# make_tree DIR: the fetched source in DIR, a git repository with the
# pristine source as its first commit and one commit per patch.
make_tree() {
  local dir=$1 name
  mkdir -p "$dir"
  cp -R "$source/." "$dir/"
  rm -rf "$dir/.git"
  git init -q "$dir"
  # The tree's own git diff shows the same hunk context.
  git_in "$dir" config diff.pugixml.xfuncname "$funcname"
  echo "$attributes" > "$dir/.git/info/attributes"
  git_in "$dir" add -A
  git_in "$dir" commit -q -m "pugixml $(cat "$patches/upstream-version"), as fetched"
  for name in "${series[@]}"; do
    [ -f "$patches/$name" ] || die "patches/pugixml/series names $name, which is not there"
    patch -d "$dir" -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch -s \
      -i "$patches/$name" || die "$name does not apply with --fuzz=0 after the patches before it"
    git_in "$dir" add -A
    git_in "$dir" commit -q --allow-empty -m "$name"
  done
}

# header FILE: the lines before the first line that is "---" alone.
header() {
  awk '$0 == "---" { found = 1; exit } { print } END { exit !found }' "$1"
}

# check_header NAME: the header holds the four DEP-3 fields, each once,
# continuation lines of a field (a blank first), and nothing else.
check_header() {
  local name=$1 file=$patches/$1 field other
  header "$file" > /dev/null || die "$name: no line \"---\" after its header"
  for field in Description Author Forwarded Last-Update; do
    [ "$(header "$file" | grep -c "^$field: ")" = 1 ] ||
      die "$name: its header needs one $field: field"
  done
  other=$(header "$file" | grep -v -E '^(Description|Author|Forwarded|Last-Update): |^ ' || true)
  [ -z "$other" ] ||
    die "$name: its header has lines other than the DEP-3 fields Description, Author," \
        "Forwarded and Last-Update: ${other%%$'\n'*}"
}

# write_patches DIR OUT: each patch's header and the diff of its commit in
# DIR, written into OUT.
write_patches() {
  local dir=$1 out=$2 i=0 name commit subject today
  local -a commits
  mapfile -t commits < <(git_in "$dir" rev-list --reverse HEAD | tail -n +2)
  [ ${#commits[@]} -eq ${#series[@]} ] ||
    die "$dir has ${#commits[@]} commits after its first, the series names ${#series[@]} patches"
  today=$(date -u +%Y-%m-%d)
  for name in "${series[@]}"; do
    commit=${commits[$i]}
    i=$((i + 1))
    subject=$(git_in "$dir" log -1 --format=%s "$commit")
    [ "$subject" = "$name" ] ||
      die "commit $i of $dir is \"$subject\", where the series names $name"
    [ -f "$patches/$name" ] || die "no patches/pugixml/$name: write its header and \"---\" first"
    check_header "$name"
    git_in "$dir" -c core.attributesFile="$work/attributes" diff --no-color --no-ext-diff --no-renames --no-textconv -U3 \
      --diff-algorithm=myers --indent-heuristic "$commit~1" "$commit" > "$out/$name.diff"
    [ -s "$out/$name.diff" ] || die "the commit of $name changes nothing"
    {
      if sed -n '/^---$/,$p' "$patches/$name" | tail -n +2 | cmp -s - "$out/$name.diff"; then
        header "$patches/$name"
      else
        header "$patches/$name" | sed "s/^Last-Update: .*/Last-Update: $today/"
      fi
      echo "---"
      cat "$out/$name.diff"
    } > "$out/$name"
    rm "$out/$name.diff"
  done
}

# verify OUT DIR: the patches in OUT, applied to a fresh copy of the source
# in order, give DIR's tree.
verify() {
  local out=$1 dir=$2 name copy=$work/verify
  rm -rf "$copy"
  cp -R "$source/." "$copy"
  rm -rf "$copy/.git"
  for name in "${series[@]}"; do
    patch -d "$copy" -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch -s -i "$out/$name" ||
      die "the written $name does not apply with --fuzz=0"
  done
  diff -r -q -x .git "$copy" "$dir" > /dev/null ||
    die "the written series does not give the tree it was taken from"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "$attributes" > "$work/attributes"

case "$mode" in
  tree)
    [ ! -e "$tree" ] || die "$tree exists already"
    make_tree "$tree"
    echo "$tree: pugixml with ${#series[@]} patches, one commit each"
    exit 0
    ;;
  from)
    [ -d "$tree/.git" ] || die "$tree is no git repository (make one with --tree)"
    [ -z "$(git_in "$tree" status --porcelain)" ] || die "$tree has changes not committed"
    dir=$tree
    ;;
  *)
    dir=$work/tree
    make_tree "$dir"
    ;;
esac

mkdir "$work/out"
write_patches "$dir" "$work/out"
verify "$work/out" "$dir"

stale=()
for name in "${series[@]}"; do
  cmp -s "$work/out/$name" "$patches/$name" || stale+=("$name")
done
if [ "$mode" = check ]; then
  [ ${#stale[@]} -eq 0 ] ||
    die "not as a refresh writes them: ${stale[*]} (run scripts/refresh-pugixml-patches.sh)"
  exit 0
fi
for name in "${stale[@]}"; do
  cp "$work/out/$name" "$patches/$name"
  echo "rewrote patches/pugixml/$name"
done
