#!/usr/bin/env bash
# Fetches the source of the pugixml version that Debian's libpugixml-dev has
# on this machine, through Debian's own source packages, and unpacks it into
# the folder given (default: build-deps/pugixml-src, which scripts/build.sh
# uses for every build that compiles pugixml).
#
# No deb-src lines are configured by default, so they are derived from the
# machine's own apt sources into a private apt configuration; the machine's
# configuration is left as it is.
set -euo pipefail
dest=${1:-build-deps/pugixml-src}
version=$(dpkg-query -W -f='${Version}' libpugixml-dev)
upstream=${version%-*}
upstream=${upstream#*:}

if [ -f "$dest/src/pugixml.cpp" ] && [ "$(cat "$dest/.debian-version" 2>/dev/null)" = "$version" ]; then
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/sources.list.d" "$work/lists/partial" "$work/cache/archives/partial" "$work/download"

# deb822 files: the same entries, as source entries.
for f in /etc/apt/sources.list.d/*.sources; do
  [ -e "$f" ] || continue
  sed -E 's/^Types:.*/Types: deb-src/' "$f" > "$work/sources.list.d/$(basename "$f")"
done
# One-line files: every "deb" line as a "deb-src" line.
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -e "$f" ] || continue
  sed -nE 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" > "$work/sources.list.d/$(basename "$f").list"
done

apt_private=(-o "APT::Sandbox::User=root" -o "Dir::Etc::SourceList=/dev/null"
             -o "Dir::Etc::SourceParts=$work/sources.list.d"
             -o "Dir::State::Lists=$work/lists"
             -o "Dir::Cache=$work/cache")
apt-get "${apt_private[@]}" update -qq
(cd "$work/download" && apt-get "${apt_private[@]}" source --download-only -qq "pugixml=$version")

orig=$(ls "$work/download"/pugixml_"$upstream".orig.tar.* | head -n 1)
rm -rf "$dest"
mkdir -p "$dest"
tar -xf "$orig" -C "$dest" --strip-components=1
echo "$version" > "$dest/.debian-version"
test -f "$dest/src/pugixml.cpp"
