#!/usr/bin/env bash
# Builds the three release artefacts into dist/ (emptied first):
#   zelkin_VERSION_ARCH.deb                Debian package, dynamically
#                                          linked, with our patched pugixml
#                                          built in (build-shared/)
#   zelkin-VERSION-linux-PROCESSOR.tar.gz  the statically linked program with
#                                          its manual page, completions,
#                                          licences, README and examples
#                                          (build/)
#   zelkin-VERSION-windows-x86_64.zip      the Windows program with its
#                                          licences, a README, the manual as
#                                          text and the examples
#                                          (build-windows/)
# Each build is made or brought up to date by scripts/build.sh, which
# installs what it needs; the names come from the project's version and the
# architecture. Prints the artefacts with their sizes and exits non-zero
# when any of them cannot be made.
#
# The artefacts are reproducible: two runs on the same commit give the same
# bytes, wherever the clone is and whoever runs it. SOURCE_DATE_EPOCH, the
# time of the last commit unless the caller sets it, is the build stamp that
# --version shows (in UTC) and the time of every archive member; members are
# in sorted order and owned by root.
#
# The package's maintainer is a placeholder until ZELKIN_MAINTAINER_NAME and
# ZELKIN_MAINTAINER_EMAIL name someone: set in the environment, they go into
# build-shared/'s cache variables of the same names, and stay there.
# Usage: [SOURCE_DATE_EPOCH=SECONDS] [ZELKIN_MAINTAINER_NAME=... ZELKIN_MAINTAINER_EMAIL=...]
#        scripts/release.sh
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
dist=$top/dist

if [ -z "${SOURCE_DATE_EPOCH-}" ]; then
  if ! SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct); then
    echo "release.sh: git cannot tell the last commit's time: set SOURCE_DATE_EPOCH" >&2
    exit 1
  fi
fi
case "$SOURCE_DATE_EPOCH" in
  '' | *[!0-9]*)
    echo "release.sh: SOURCE_DATE_EPOCH must be seconds since 1970, not '$SOURCE_DATE_EPOCH'" >&2
    exit 1 ;;
esac
export SOURCE_DATE_EPOCH
# A zip records local times; in UTC they read as the build stamp does.
export TZ=UTC0
umask 022

scripts/install-packages.sh tar gzip zip

# build CONFIG [TARGET...]: brings CONFIG's build up to date, or exits.
build() {
  local status=0
  scripts/build.sh "$@" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "release.sh: the $1 build failed (status $status), so its artefact cannot be made" >&2
    exit 1
  fi
}

# make_deb: the Debian package, by cpack, which sorts its members, owns them
# by root and dates them by SOURCE_DATE_EPOCH; the cpack log stays in
# build-shared/cpack.log.
make_deb() {
  local dir=$top/build-shared
  build shared
  set_maintainer "$dir"
  local out=$dir/package
  rm -rf "$out"
  if ! (cd "$dir" && cpack -G DEB -B "$out") >"$dir/cpack.log" 2>&1; then
    cat "$dir/cpack.log" >&2
    echo "release.sh: cpack -G DEB failed in build-shared/" >&2
    exit 1
  fi
  find "$out" -maxdepth 1 -type f -name 'zelkin*.deb' -exec cp {} "$dist/" \;
}

# set_maintainer DIR: the maintainer from the environment into DIR's cache.
set_maintainer() {
  local options=()
  [ -z "${ZELKIN_MAINTAINER_NAME-}" ] || options+=(-DZELKIN_MAINTAINER_NAME="$ZELKIN_MAINTAINER_NAME")
  [ -z "${ZELKIN_MAINTAINER_EMAIL-}" ] || options+=(-DZELKIN_MAINTAINER_EMAIL="$ZELKIN_MAINTAINER_EMAIL")
  [ ${#options[@]} -eq 0 ] || cmake "$1" "${options[@]}" >/dev/null
}

# stage DIR COMPONENT...: installs the COMPONENTs of the build in DIR,
# stripped, into DIR/release-stage/NAME, NAME being the artefact's name
# (cpack's, from the build's configuration), with the modes and the time
# that every member gets. Prints NAME.
stage() {
  local dir=$1 component
  shift
  local name
  name=$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' "$dir/CPackConfig.cmake")
  [ -n "$name" ] || { echo "release.sh: no package name in $dir/CPackConfig.cmake" >&2; exit 1; }
  local root=$dir/release-stage
  rm -rf "$root"
  for component in "$@"; do
    if ! cmake --install "$dir" --strip --prefix "$root/$name" --component "$component" \
         >>"$dir/install.log" 2>&1; then
      cat "$dir/install.log" >&2
      echo "release.sh: installing $component from $dir failed" >&2
      exit 1
    fi
  done
  chmod -R u=rwX,go=rX "$root"
  find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  echo "$name"
}

# make_tarball: the static program and its documents, as NAME.tar.gz.
make_tarball() {
  local dir=$top/build name
  build release zelkin
  : >"$dir/install.log"
  name=$(stage "$dir" program notices archive_docs)
  tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
    --format=gnu -C "$dir/release-stage" -cf - "$name" | gzip -9n >"$dist/$name.tar.gz"
}

# make_zip: the Windows program and its documents, as NAME.zip; -X leaves
# out the owner and the extra time fields, so a member has its mode and
# its time alone.
make_zip() {
  local dir=$top/build-windows name
  build windows zelkin zelkin_manual_text
  : >"$dir/install.log"
  name=$(stage "$dir" program)
  (cd "$dir/release-stage" && find "$name" -type f | LC_ALL=C sort |
     zip -X -9 -q -@ "$dist/$name.zip")
}

rm -rf "$dist"
mkdir -p "$dist"
make_deb
make_tarball
make_zip

(cd "$dist" && for f in *; do printf '%10d bytes  dist/%s\n' "$(stat -c %s "$f")" "$f"; done)
