#!/usr/bin/env bash
# Fetches Debian's source of pugixml, the version that our patches are
# written for (patches/pugixml/upstream-version), and unpacks it into the
# folder given (default: build-deps/pugixml-src, where every build looks for
# it): upstream's source with Debian's debian/ folder beside it (its
# copyright file is what the release checks hold NOTICE against). Debian's
# own patches are not applied: they change pugixml's documentation only.
# Every build then applies our patches to a copy of its own
# (cmake/pugixml.cmake); this folder stays as fetched.
#
# The version is the newest Debian revision of that upstream version that
# the machine's apt sources offer, 1.13-0.2 on Debian 12. When they offer
# none, the script fails and says which versions they do offer: patches
# written for one version must not be applied to another unseen.
#
# A folder that holds a fetched source of the right upstream version is
# kept as it is, without asking the network; remove it to fetch again.
#
# No deb-src lines are configured by default, so they are derived from the
# machine's own apt sources into a private apt configuration; the machine's
# configuration is left as it is.
# Usage: scripts/fetch-pugixml-source.sh [FOLDER]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dest=${1:-$top/build-deps/pugixml-src}
wanted=$(cat "$top/patches/pugixml/upstream-version")

# upstream_of VERSION: Debian's version without its epoch and revision.
upstream_of() {
  local v=${1#*:}
  echo "${v%-*}"
}

if [ -f "$dest/src/pugixml.cpp" ] && [ -f "$dest/debian/copyright" ] &&
   [ "$(upstream_of "$(cat "$dest/.debian-version" 2>/dev/null)")" = "$wanted" ]; then
  exit 0
fi

# The Debian source package comes as upstream's tarball and Debian's own,
# compressed with xz.
"$top/scripts/install-packages.sh" tar xz-utils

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

# Every version of the source package pugixml that the sources offer, and
# the newest of those that are of the wanted upstream version.
offered=$(apt-cache "${apt_private[@]}" showsrc --only-source pugixml 2>/dev/null |
          sed -n 's/^Version: //p' | sort -u)
version=''
for v in $offered; do
  [ "$(upstream_of "$v")" = "$wanted" ] || continue
  if [ -z "$version" ] || dpkg --compare-versions "$v" gt "$version"; then
    version=$v
  fi
done
if [ -z "$version" ]; then
  offered=$(echo $offered)
  echo "fetch-pugixml-source.sh: zelkin's patches to pugixml (patches/pugixml/) are written for" \
       "pugixml $wanted, but this machine's apt sources offer Debian's pugixml" \
       "${offered:-in no version at all}" >&2
  echo "fetch-pugixml-source.sh: build where Debian's archive offers pugixml $wanted" \
       "(patches/pugixml/README.md names the Debian release), or port the patches" \
       "to a version offered here" >&2
  exit 1
fi

(cd "$work/download" && apt-get "${apt_private[@]}" source --download-only -qq "pugixml=$version")

orig=$(ls "$work/download"/pugixml_"$wanted".orig.tar.* | head -n 1)
debian=$(ls "$work/download"/pugixml_"${version#*:}".debian.tar.* | head -n 1)
rm -rf "$dest"
mkdir -p "$dest"
tar -xf "$orig" -C "$dest" --strip-components=1
tar -xf "$debian" -C "$dest"
echo "$version" > "$dest/.debian-version"
test -f "$dest/src/pugixml.cpp"
test -f "$dest/debian/copyright"
