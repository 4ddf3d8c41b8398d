#!/usr/bin/env bash
# Checks the release artefacts in dist/ as a packager and a user get them:
# the Debian package (lintian, control fields, dependencies, contents,
# hardening, the copyright file and changelog, then installed with dpkg -i,
# run, and removed with dpkg -r), the Linux tarball (contents, a program
# that runs where no shared library exists at all) and the Windows zip
# (contents, a program that needs no DLL of ours), and in each of the three
# the build stamp, the members' times, owners and order that make them
# reproducible.
#
# Makes the artefacts first with scripts/release.sh, unless --no-build says
# that dist/ holds them already. When it makes them, it also checks that
# they are reproducible: packed a second time from the same builds, with
# another umask and time zone, and built a third time from scratch in a
# clone of the last commit elsewhere, they must come out byte for byte the
# same (the clone is skipped, with a note, when the tree has uncommitted
# changes, and fails the check under CI=true). Installs the Debian packages it needs,
# prints one line per check and "N passed, N failed", and exits non-zero on
# any failure. Installing the package needs root (or sudo).
# Usage: scripts/check-release.sh [--no-build]
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
top=$PWD
dist=$top/dist

build=yes
case "${1-}" in
  '') ;;
  --no-build) build='' ;;
  *) echo "usage: scripts/check-release.sh [--no-build]" >&2; exit 2 ;;
esac

scripts/install-packages.sh lintian man-db dpkg-dev binutils gzip tar zip unzip groff-base \
  git || exit 1

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

. scripts/lib/checks.sh
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# --- The artefacts -----------------------------------------------------------

if [ -n "$build" ]; then
  if scripts/release.sh >"$tmp/release.log" 2>&1; then
    pass "scripts/release.sh makes the artefacts"
  else
    cat "$tmp/release.log"
    fail "scripts/release.sh makes the artefacts"
    finish
  fi
  # cpack reads its settings back as CMake code; a bad escape there is only
  # a warning, and it loses the pattern.
  same "build-shared/cpack.log: cpack printed no CMake warning or error" "" \
    "$(grep -E 'CMake (Warning|Error)|Syntax error|Invalid escape' build-shared/cpack.log)"
fi

# The time that release.sh gave the artefacts: the caller's
# SOURCE_DATE_EPOCH, or the last commit's.
sde=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null)}
# As --version shows it, "Jul 18 2021 19:23:12" (a blank before a day below
# 10), and as archive listings show it, in UTC.
stamp=$(LC_ALL=C TZ=UTC0 date -d "@$sde" '+%b %e %Y %H:%M:%S')
member_time=$(TZ=UTC0 date -d "@$sde" '+%Y-%m-%d %H:%M:%S')
echo "      SOURCE_DATE_EPOCH=$sde: build stamp $stamp"

# tar_times LISTING...: "time owner" of each member of a tar stream on
# standard input, one line per distinct pair.
tar_times() {
  TZ=UTC0 tar -tv --full-time --numeric-owner | awk '{print $4, $5, $2}' | LC_ALL=C sort -u
}
# in_sorted_order NAMES: the names, one a line, are in C sort order.
in_sorted_order() { LC_ALL=C sort -c <<<"$1" 2>/dev/null; }

# The names come from the project's version and the machine's architecture.
version=$(sed -n 's/^project(zelkin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
deb_name=zelkin_${version}_$arch.deb
tar_top=zelkin-$version-linux-$(uname -m)
zip_top=zelkin-$version-windows-x86_64
same "dist/ holds exactly the three artefacts" \
  "$(printf '%s\n' "$deb_name" "$tar_top.tar.gz" "$zip_top.zip" | LC_ALL=C sort)" \
  "$(ls "$dist" 2>/dev/null | LC_ALL=C sort)"
(cd "$dist" 2>/dev/null && for f in *; do [ -f "$f" ] && echo "      dist/$f: $(stat -c %s "$f") bytes"; done)
deb=$dist/$deb_name

# --- Debian package: lintian ---------------------------------------------------

if [ ! -f "$deb" ]; then
  fail "there is a Debian package to check"
else
  field() { dpkg-deb -f "$deb" "$1"; }

  # The maintainer is whoever builds the package (ZELKIN_MAINTAINER_NAME and
  # ZELKIN_MAINTAINER_EMAIL); the default is a placeholder whose address
  # lintian rightly calls bogus, in the control file and in the changelog's
  # signature. Those two tags are accepted for that placeholder only.
  accepted=()
  if [ "$(field Maintainer)" == "zelkin developers <zelkin@localhost>" ]; then
    accepted=("E: zelkin: bogus-mail-host Maintainer zelkin@localhost"
              "E: zelkin: bogus-mail-host-in-debian-changelog zelkin@localhost (for version $version) [usr/share/doc/zelkin/changelog.gz:1]")
  fi
  lintian -I --pedantic --fail-on error,warning "$deb" >"$tmp/lintian.out" 2>"$tmp/lintian.err"
  lintian_status=$?
  sed 's/^/      lintian: /' "$tmp/lintian.out"
  check "lintian ran (status 0, or 2 for tags that fail)" test "$lintian_status" -le 2
  same "lintian --pedantic reports no error or warning but the accepted ones" "" \
    "$(grep -E '^[EW]: ' "$tmp/lintian.out" | grep -vxF -f <(printf '%s\n' "${accepted[@]}" "no accepted tag"))"

  # --- Debian package: control fields ----------------------------------------

  same "Package" zelkin "$(field Package)"
  same "Version is the project's" "$version" "$(field Version)"
  same "Architecture is the machine's" "$arch" "$(field Architecture)"
  check "Maintainer is 'name <address>'" \
    grep -qE '^[^<>]+ <[^<> ]+@[^<> ]+>$' <<<"$(field Maintainer)"
  description=$(field Description)
  check "Description has a synopsis and a long description" \
    test -n "$(sed -n 1p <<<"$description")" -a "$(wc -l <<<"$description")" -ge 3
  check "Section and Priority are set" test -n "$(field Section)" -a -n "$(field Priority)"

  root=$tmp/deb-root
  dpkg -x "$deb" "$root"
  bin=$root/usr/bin/zelkin

  # Depends must name, for each shared library that the binary needs, the
  # package that ships it, and nothing else.
  depends=$(field Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/[[:space:]]//g; /^$/d' | LC_ALL=C sort -u)
  multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null)
  needed=$(readelf -d "$bin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  echo "      the binary needs: ${needed:-no shared library}" | paste -sd' '
  # Our patched pugixml is built in; Debian's would answer otherwise.
  check "the binary needs no shared pugixml" bash -c "! grep -q pugixml <<<$(printf %q "$needed")"
  owners_all=''
  for soname in $needed; do
    owners=$(dpkg -S "*/$multiarch/$soname" 2>/dev/null | sed -n 's/^\([^:,]*\)[:,].*/\1/p' | LC_ALL=C sort -u)
    owners_all+="$owners"$'\n'
    if [ -n "$owners" ] && grep -qxF -f <(printf '%s\n' "$owners") <<<"$depends"; then
      pass "Depends covers $soname ($(paste -sd' ' <<<"$owners"))"
    else
      fail "Depends covers $soname (owners: $(paste -sd' ' <<<"$owners"); Depends: $(field Depends))"
    fi
  done
  for dep in $depends; do
    if grep -qxF "$dep" <<<"$owners_all"; then
      pass "Depends on $dep, which ships a library the binary needs"
    else
      fail "Depends on $dep, which ships no library the binary needs"
    fi
  done
  same "Depends names no pugixml package" "" "$(grep pugixml <<<"$depends")"

  # --- Debian package: contents ----------------------------------------------

  same "the package holds exactly these files, with these modes and owners" \
    "$({ printf '%s\n' \
          "-rwxr-xr-x root/root ./usr/bin/zelkin" \
          "-rw-r--r-- root/root ./usr/share/bash-completion/completions/zelkin" \
          "-rw-r--r-- root/root ./usr/share/doc/zelkin/changelog.gz" \
          "-rw-r--r-- root/root ./usr/share/doc/zelkin/copyright" \
          "-rw-r--r-- root/root ./usr/share/man/man1/zelkin.1.gz" \
          "-rw-r--r-- root/root ./usr/share/zsh/vendor-completions/_zelkin"
        for f in examples/*.xml; do
          echo "-rw-r--r-- root/root ./usr/share/doc/zelkin/examples/${f#examples/}"
        done; } | LC_ALL=C sort -k3)" \
    "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $2, $6}' | LC_ALL=C sort -k3)"
  for f in examples/*.xml; do
    check "the packaged $f is the tree's" cmp -s "$root/usr/share/doc/zelkin/$f" "$f"
  done
  check "the packaged manual page is doc/zelkin.1" \
    cmp -s <(gzip -dc "$root/usr/share/man/man1/zelkin.1.gz") doc/zelkin.1
  check "the packaged bash completion is completions/zelkin.bash" \
    cmp -s "$root/usr/share/bash-completion/completions/zelkin" completions/zelkin.bash
  check "the packaged zsh completion is completions/_zelkin" \
    cmp -s "$root/usr/share/zsh/vendor-completions/_zelkin" completions/_zelkin

  same "the packaged binary runs the example" hello "$("$bin" //b examples/hello.xml)"
  same "the packaged binary's version" "$version" \
    "$("$bin" --version | sed -n '1s/.* v\([0-9][0-9.]*\) (.*/\1/p')"
  same "the packaged binary's build stamp is SOURCE_DATE_EPOCH's time" "$stamp" \
    "$("$bin" --version | sed -n '1s/.* (\(.*\))$/\1/p')"
  same "every file of the package dates from SOURCE_DATE_EPOCH and is owned by 0/0" \
    "$member_time 0/0" "$(dpkg-deb --fsys-tarfile "$deb" | tar_times)"
  same "every control file of the package dates from SOURCE_DATE_EPOCH and is owned by 0/0" \
    "$member_time 0/0" "$(dpkg-deb --ctrl-tarfile "$deb" | tar_times)"
  check "the package's files are in sorted order" \
    in_sorted_order "$(dpkg-deb --fsys-tarfile "$deb" | tar -t)"

  # --- Debian package: the binary as policy wants it -------------------------

  sections=$(readelf -SW "$bin")
  check "the binary is stripped (no .symtab)" bash -c "! grep -qF ' .symtab ' <<<$(printf %q "$sections")"
  check "the binary has no .comment section" bash -c "! grep -qF ' .comment ' <<<$(printf %q "$sections")"
  dynamic=$(readelf -d "$bin")
  dynsyms=$(readelf --dyn-syms -W "$bin")
  check "hardening: position-independent executable" \
    grep -qE 'FLAGS_1.*PIE' <<<"$dynamic"
  check "hardening: read-only relocations (GNU_RELRO)" \
    grep -q GNU_RELRO <<<"$(readelf -lW "$bin")"
  check "hardening: immediate binding (BIND_NOW), so that all of them are read-only" \
    grep -qE 'BIND_NOW|FLAGS_1.* NOW' <<<"$dynamic"
  check "hardening: fortified functions (_FORTIFY_SOURCE)" \
    grep -qE ' __[a-z_]+_chk(@|$)' <<<"$dynsyms"
  check "hardening: stack protector" grep -q ' __stack_chk_fail' <<<"$dynsyms"

  # --- Debian package: copyright and changelog -------------------------------

  copyright=$root/usr/share/doc/zelkin/copyright
  same "copyright is in the machine-readable format" \
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
    "$(sed -n 1p "$copyright")"
  # paragraph PATTERN: the paragraph of the copyright file whose first
  # line matches.
  paragraph() { awk -v RS= "/^$1/" "$copyright"; }
  same "copyright: zelkin's files, with LICENSE's Copyright, under Expat" \
    "$(printf 'Files: *\nCopyright: %s\nLicense: Expat' "$(sed -n 's/^Copyright (c) //p' LICENSE)")" \
    "$(paragraph 'Files: \*\n')"
  same "copyright: the licence Expat (MIT) once, with LICENSE's text" \
    "$(sed -n '/^Permission/,$p' LICENSE)" \
    "$(paragraph 'License: Expat\n' | sed '1d; s/^ //; s/^\.$//')"
  # pugixml, built into the program, has a paragraph of its own; its
  # holders are checked against Debian's pugixml below.
  pugixml_paragraph=$(paragraph 'Files: build-deps\/pugixml-src\/')
  check "copyright: pugixml's files, under Expat" grep -qx 'License: Expat' <<<"$pugixml_paragraph"

  changelog=$root/usr/share/doc/zelkin/changelog.gz
  gzip -dc "$changelog" >"$tmp/changelog"
  same "changelog: the latest entry is this version" "$version" \
    "$(dpkg-parsechangelog -l "$tmp/changelog" -S Version 2>&1)"
  same "changelog: the latest entry is signed by the Maintainer" "$(field Maintainer)" \
    "$(dpkg-parsechangelog -l "$tmp/changelog" -S Maintainer 2>&1)"
  # gzip header: byte 3 flags (8: name stored), 4-7 time stamp, 8 (2: -9).
  same "changelog: compressed with gzip -9n" "0 0 0 0 0 2" \
    "$(od -An -tu1 -j3 -N6 "$changelog" | awk '{$1 = int($1 / 8) % 2 * 8; print}')"

  # --- Debian package: installed ---------------------------------------------

  if dpkg-query -W -f='${Status}' zelkin 2>/dev/null | grep -q ' installed$'; then
    fail "dpkg -i: a zelkin package is installed on this machine already; left as it is"
  elif "${sudo[@]}" dpkg -i "$deb" >"$tmp/dpkg.log" 2>&1; then
    pass "dpkg -i installs the package"
    trap '"${sudo[@]}" dpkg -r zelkin >/dev/null 2>&1; rm -rf "$tmp"' EXIT
    same "installed: zelkin //b /usr/share/doc/zelkin/examples/hello.xml" hello \
      "$(PATH=/usr/bin:/bin zelkin //b /usr/share/doc/zelkin/examples/hello.xml 2>&1)"
    same "installed: zelkin -p html, through Debian's libgumbo1" T \
      "$(PATH=/usr/bin:/bin zelkin -p html //title '<title>T</title><p>a' 2>&1)"
    same "installed: man -w zelkin" /usr/share/man/man1/zelkin.1.gz "$(man -w zelkin 2>&1)"
    if "${sudo[@]}" dpkg -r zelkin >"$tmp/dpkg.log" 2>&1; then
      pass "dpkg -r removes the package"
      trap 'rm -rf "$tmp"' EXIT
    else
      cat "$tmp/dpkg.log"
      fail "dpkg -r removes the package"
    fi
    check "after dpkg -r, /usr/bin/zelkin is gone" test ! -e /usr/bin/zelkin
    check "after dpkg -r, /usr/share/doc/zelkin is gone" test ! -e /usr/share/doc/zelkin
  else
    cat "$tmp/dpkg.log"
    fail "dpkg -i installs the package"
  fi
fi

# --- The pugixml notice ------------------------------------------------------

# NOTICE, and the package's copyright file, must hold pugixml's licence as
# Debian's pugixml states it (in the source that the builds fetched): every
# copyright holder with their years, and the Expat (MIT) licence text.
pugixml_copyright=build-deps/pugixml-src/debian/copyright
check "Debian's copyright file of pugixml is at hand ($pugixml_copyright)" test -f "$pugixml_copyright"
while IFS='|' read -r years holder; do
  check "NOTICE names pugixml's copyright: $years $holder" \
    grep -qE "Copyright \(c\) $years,? (by )?$holder" -i NOTICE
  if [ -n "${pugixml_paragraph-}" ]; then
    check "the package's copyright names pugixml's: $years, $holder" \
      grep -qE "^(Copyright:)? +$years, $holder " <<<"$pugixml_paragraph"
  fi
done < <(awk '/^Files:/ {files = $2} /^Copyright:/ {keep = (files != "debian/*"); next}
              /^[A-Z]/ {keep = 0} keep' "$pugixml_copyright" |
         sed -n 's/^ *\([0-9][0-9, -]*[0-9]\), \(.*\) <.*/\1|\2/p' | LC_ALL=C sort -u)
words() { tr -s '[:space:]' ' ' | sed 's/^ //; s/ $//'; }
same "NOTICE holds pugixml's licence text (Expat)" \
  "$(awk -v RS= '/^License: Expat\n/' "$pugixml_copyright" | sed '1d; s/^ \.$//' | words)" \
  "$(sed -n '/^Permission is hereby granted/,/OTHER DEALINGS IN THE SOFTWARE\./p' NOTICE | words)"

# --- The Gumbo notice ---------------------------------------------------------

# The tarball's program contains Gumbo (Debian's libgumbo.a), so NOTICE
# must hold its licence as Debian states it: its copyright holders and the
# Apache License 2.0, whole.
gumbo_copyright=/usr/share/doc/libgumbo-dev/copyright
check "Debian's copyright file of Gumbo is at hand ($gumbo_copyright)" test -f "$gumbo_copyright"
while IFS='|' read -r years holder; do
  check "NOTICE names Gumbo's copyright: $years $holder" grep -qxF "Copyright $years $holder" NOTICE
done < <(awk '/^Files:/ {files = $2} /^Copyright:/ && files == "*" {sub(/^Copyright: */, ""); print}' \
           "$gumbo_copyright" | sed -n 's/^\([0-9][0-9, -]*[0-9]\), \(.*\)$/\1|\2/p')
check "Gumbo's licence is the Apache License 2.0" \
  grep -qx 'License: Apache-2.0' <(awk -v RS= '/^Files: \*\n/' "$gumbo_copyright")
same "NOTICE holds the Apache License 2.0 whole" \
  "$(words </usr/share/common-licenses/Apache-2.0)" \
  "$(sed -n '/^ *Apache License$/,/limitations under the License\.$/p' NOTICE | words)"

# --- Linux tarball -------------------------------------------------------------

if [ ! -f "$dist/$tar_top.tar.gz" ]; then
  fail "there is a Linux tarball to check"
else
  same "the tarball holds exactly these files, under $tar_top/" \
    "$({ printf "$tar_top/%s\n" LICENSE NOTICE README.md bin/zelkin \
           share/bash-completion/completions/zelkin share/man/man1/zelkin.1.gz \
           share/zsh/vendor-completions/_zelkin
         for f in examples/*.xml; do echo "$tar_top/$f"; done; } | LC_ALL=C sort)" \
    "$(tar -tzf "$dist/$tar_top.tar.gz" | grep -v '/$' | LC_ALL=C sort)"
  same "every member of the tarball dates from SOURCE_DATE_EPOCH and is owned by 0/0" \
    "$member_time 0/0" "$(gzip -dc "$dist/$tar_top.tar.gz" | tar_times)"
  check "the tarball's members are in sorted order" \
    in_sorted_order "$(tar -tzf "$dist/$tar_top.tar.gz")"
  # gzip header: byte 3 flags (8: name stored), 4-7 time stamp.
  same "the tarball is compressed without a name or time stamp" "0 0 0 0 0" \
    "$(od -An -tu1 -j3 -N5 "$dist/$tar_top.tar.gz" | awk '{$1 = int($1 / 8) % 2 * 8; print}')"
  tar -xzf "$dist/$tar_top.tar.gz" -C "$tmp"
  unpacked=$tmp/$tar_top
  check "the tarball's LICENSE is LICENSE" cmp -s "$unpacked/LICENSE" LICENSE
  check "the tarball's NOTICE is NOTICE" cmp -s "$unpacked/NOTICE" NOTICE
  check "the tarball's README.md is README.md" cmp -s "$unpacked/README.md" README.md
  for f in examples/*.xml; do
    check "the tarball's $f is the tree's" cmp -s "$unpacked/$f" "$f"
  done
  check "the tarball's manual page is doc/zelkin.1" \
    cmp -s <(gzip -dc "$unpacked/share/man/man1/zelkin.1.gz") doc/zelkin.1
  tbin=$unpacked/bin/zelkin
  check "the tarball's binary is executable" test -x "$tbin"
  same "the tarball's binary needs no shared library and no loader" "" \
    "$(readelf -lW "$tbin" | grep INTERP; readelf -d "$tbin" 2>/dev/null | grep NEEDED)"
  check "the tarball's binary is stripped (no .symtab)" \
    bash -c "! readelf -SW $(printf %q "$tbin") | grep -qF ' .symtab '"
  same "the tarball's binary's build stamp is SOURCE_DATE_EPOCH's time" "$stamp" \
    "$("$tbin" --version | sed -n '1s/.* (\(.*\))$/\1/p')"
  # The strongest form of "no shared pugixml on the library path": a root
  # directory that holds nothing but the program and the example.
  jail=$tmp/jail
  mkdir -p "$jail"
  cp "$tbin" examples/hello.xml "$jail/"
  same "the tarball's binary runs the example in an empty root, where no library exists" \
    hello "$("${sudo[@]}" chroot "$jail" /zelkin //b /hello.xml 2>&1)"
  same "the tarball's binary reads an HTML page there too" \
    T "$("${sudo[@]}" chroot "$jail" /zelkin -p html //title '<title>T</title><p>a' 2>&1)"
fi

# --- Windows zip ---------------------------------------------------------------

if [ ! -f "$dist/$zip_top.zip" ]; then
  fail "there is a Windows zip to check"
else
  same "the zip holds exactly these files, under $zip_top/" \
    "$({ printf "$zip_top/%s\n" LICENSE.txt NOTICE.txt README.txt zelkin.exe zelkin.txt
         for f in examples/*.xml; do echo "$zip_top/$f"; done; } | LC_ALL=C sort)" \
    "$(unzip -Z1 "$dist/$zip_top.zip" | grep -v '/$' | LC_ALL=C sort)"
  # zipinfo -T shows each member's time as yyyymmdd.hhmmss, in local time;
  # a zip keeps times to 2 seconds, and zip rounds an odd second up.
  same "every member of the zip dates from SOURCE_DATE_EPOCH" \
    "$(TZ=UTC0 date -d "@$(((sde + 1) / 2 * 2))" '+%Y%m%d.%H%M%S')" \
    "$(TZ=UTC0 zipinfo -T -s "$dist/$zip_top.zip" | awk '$3 == "unx" {print $7}' | LC_ALL=C sort -u)"
  check "the zip's members are in sorted order" in_sorted_order "$(unzip -Z1 "$dist/$zip_top.zip")"
  # An Info-ZIP "ux" or "Ux" field would carry the owner of the packer's files.
  same "the zip records no owner" "" \
    "$(zipinfo -v "$dist/$zip_top.zip" | grep -iE 'Unix UID|UID/GID')"
  unzip -q "$dist/$zip_top.zip" -d "$tmp"
  unzipped=$tmp/$zip_top
  for f in examples/*.xml; do
    check "the zip's ${f/\//\\} is the tree's $f" cmp -s "$unzipped/$f" "$f"
  done
  # The manual as text, as groff formats it for a terminal of 80 columns.
  manual=$unzipped/zelkin.txt
  check "the zip's zelkin.txt ends every line in CR LF" \
    test "$(grep -c $'\r$' "$manual")" -eq "$(wc -l <"$manual")" -a "$(wc -l <"$manual")" -gt 500
  check "the zip's zelkin.txt is doc/zelkin.1 as text" \
    cmp -s <(tr -d '\r' <"$manual") <(groff -man -Tutf8 -P-cbou -rLL=78n -rHY=0 doc/zelkin.1 2>&1)
  same "the zip's zelkin.txt holds no control character but CR and LF" "" \
    "$(tr -d '\r\n' <"$manual" | LC_ALL=C grep -c '[[:cntrl:]]' | grep -vx 0)"
  check "the zip's zelkin.txt has no line wider than 80 columns" \
    test "$(tr -d '\r' <"$manual" | LC_ALL=C.UTF-8 wc -L)" -le 80
  check "the zip's LICENSE.txt is LICENSE with CR LF line ends" \
    cmp -s "$unzipped/LICENSE.txt" <(sed 's/$/\r/' LICENSE)
  check "the zip's NOTICE.txt is NOTICE with CR LF line ends" \
    cmp -s "$unzipped/NOTICE.txt" <(sed 's/$/\r/' NOTICE)
  same "the zip's README.txt names this version" "zelkin $version for Windows" \
    "$(head -n 1 "$unzipped/README.txt" | tr -d '\r')"
  pe=$(objdump -p "$unzipped/zelkin.exe" 2>&1)
  check "zelkin.exe is a 64-bit Windows program" grep -q 'file format pei-x86-64' <<<"$pe"
  dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$pe" | paste -sd' ')
  echo "      zelkin.exe imports: $dlls"
  same "zelkin.exe needs no DLL but Windows' own (no C++ runtime, no pugixml)" "" \
    "$(tr ' ' '\n' <<<"$dlls" | grep -iE 'stdc|gcc|pthread|pugixml')"
  same "zelkin.exe's build stamp is SOURCE_DATE_EPOCH's time" "$stamp" \
    "$(grep -aoE '[A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}' "$unzipped/zelkin.exe" | LC_ALL=C sort -u)"
fi

# --- Reproducible artefacts ----------------------------------------------------

# same_artefacts WHAT DIR: DIR holds the same three files as dist/, byte for byte.
same_artefacts() {
  local f differ=''
  for f in "$deb_name" "$tar_top.tar.gz" "$zip_top.zip"; do
    cmp -s "$dist/$f" "$2/$f" || differ+=" $f"
  done
  if [ -z "$differ" ] && [ -n "$(ls "$2" 2>/dev/null)" ]; then
    pass "$1: the same bytes"
  else
    fail "$1: the same bytes (differ or missing:${differ:- everything})"
  fi
}

if [ -n "$build" ]; then
  # A later packing of the same builds, by a user with another umask and
  # time zone: nothing of the packing's time or place may show.
  mkdir -p "$tmp/first" "$tmp/second"
  cp "$dist"/* "$tmp/first/"
  sleep 1
  if (umask 077; TZ=Asia/Kolkata scripts/release.sh >"$tmp/release2.log" 2>&1); then
    cp "$dist"/* "$tmp/second/"
    cp "$tmp/first"/* "$dist/"
    same_artefacts "release.sh again on the same builds, with umask 077 and TZ=Asia/Kolkata" "$tmp/second"
  else
    cat "$tmp/release2.log"
    fail "release.sh again on the same builds"
  fi

  # A build from scratch of the last commit in a clone elsewhere. Only a
  # clean tree is that commit.
  if [ -n "$(git status --porcelain --untracked-files=no 2>/dev/null)" ]; then
    if [ "${CI:-}" = true ]; then
      fail "a build in a clone of the last commit: the tree has uncommitted changes"
    else
      echo "      SKIPPED: a build in a clone of the last commit (the tree has uncommitted changes)"
    fi
  else
    clone=$tmp/elsewhere/zelkin
    if ! git clone -q --no-local "$top" "$clone" >"$tmp/release3.log" 2>&1; then
      fail "release.sh in a fresh clone of the last commit: git clone failed"
      cat "$tmp/release3.log"
    elif mkdir -p "$clone/build-deps" &&
         ln -s "$top/build-deps/pugixml-src" "$clone/build-deps/pugixml-src" &&
         (cd "$clone" && umask 002 && TZ=America/St_Johns SOURCE_DATE_EPOCH=$sde \
          scripts/release.sh >"$tmp/release3.log" 2>&1); then
      same_artefacts "release.sh in a fresh clone of the last commit at another path" "$clone/dist"
    else
      cat "$tmp/release3.log"
      fail "release.sh in a fresh clone of the last commit"
    fi
  fi
fi

finish
