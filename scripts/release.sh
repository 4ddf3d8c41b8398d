#!/usr/bin/env bash
# Builds the three release artefacts into dist/ (emptied first):
#   zelkin_VERSION_ARCH.deb                Debian package, linked against
#                                          Debian's pugixml (build-shared/)
#   zelkin-VERSION-linux-PROCESSOR.tar.gz  the statically linked program with
#                                          its manual page, completions,
#                                          licences, README and examples
#                                          (build/)
#   zelkin-VERSION-windows-x86_64.zip      the Windows program with its
#                                          licences, a README, the manual as
#                                          text and the examples
#                                          (build-windows/)
# Each build is made or brought up to date by scripts/build.sh, which
# installs what it needs; cpack names each artefact after the project's
# version and the architecture. Prints the artefacts with their sizes and
# exits non-zero when any of them cannot be made.
#
# The package's maintainer is a placeholder until ZELKIN_MAINTAINER_NAME and
# ZELKIN_MAINTAINER_EMAIL name someone: set in the environment, they go into
# build-shared/'s cache variables of the same names, and stay there.
# Usage: [ZELKIN_MAINTAINER_NAME=... ZELKIN_MAINTAINER_EMAIL=...] scripts/release.sh
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
dist=$top/dist

# make_artefact CONFIG DIR GENERATOR: builds CONFIG into DIR and packs it
# with the cpack GENERATOR; the cpack log stays in DIR/cpack.log.
make_artefact() {
  local config=$1 dir=$top/$2 generator=$3
  local status=0
  scripts/build.sh "$config" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "release.sh: the $config build failed (status $status), so there is no $generator artefact" >&2
    exit 1
  fi
  [ "$config" != shared ] || set_maintainer "$dir"
  local out=$dir/package
  rm -rf "$out"
  if ! (cd "$dir" && cpack -G "$generator" -B "$out") >"$dir/cpack.log" 2>&1; then
    cat "$dir/cpack.log" >&2
    echo "release.sh: cpack -G $generator failed in $2/" >&2
    exit 1
  fi
  find "$out" -maxdepth 1 -type f -name 'zelkin*' -exec cp {} "$dist/" \;
}

# set_maintainer DIR: the maintainer from the environment into DIR's cache.
set_maintainer() {
  local options=()
  [ -z "${ZELKIN_MAINTAINER_NAME-}" ] || options+=(-DZELKIN_MAINTAINER_NAME="$ZELKIN_MAINTAINER_NAME")
  [ -z "${ZELKIN_MAINTAINER_EMAIL-}" ] || options+=(-DZELKIN_MAINTAINER_EMAIL="$ZELKIN_MAINTAINER_EMAIL")
  [ ${#options[@]} -eq 0 ] || cmake "$1" "${options[@]}" >/dev/null
}

rm -rf "$dist"
mkdir -p "$dist"
make_artefact shared build-shared DEB
make_artefact release build TGZ
make_artefact windows build-windows ZIP

(cd "$dist" && for f in *; do printf '%10d bytes  dist/%s\n' "$(stat -c %s "$f")" "$f"; done)
