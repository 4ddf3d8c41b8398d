#!/usr/bin/env bash
# Builds one configuration in its own folder, quietly: installs the Debian
# packages it needs, configures the folder with the configuration's settings
# (every time, so that they win over whatever an earlier configure of the
# folder cached, such as the README's -DBUILD_TESTING=OFF), and builds the
# named targets (default: all). Prints nothing but errors; when configuring
# or building fails, the log is shown and the status is non-zero.
#
# Usage: scripts/build.sh CONFIG [TARGET...]
#   release   build/          Release, static, with the tests (the tarball's build)
#   shared    build-shared/   dynamically linked with Debian's hardening flags,
#                             with symbols (the .deb's build, run under valgrind)
#   sanitize  build-asan/     clang with AddressSanitizer and UBSan: the tests
#                             and the libFuzzer targets
#   windows   build-windows/  zelkin.exe, cross-built with mingw-w64
#
# Every configuration compiles pugixml from the source of the version our
# patches are written for (patches/pugixml/), fetched once into
# build-deps/pugixml-src/ by scripts/fetch-pugixml-source.sh, and applies
# the patches at configure time (cmake/pugixml.cmake). When the source
# cannot be fetched, or a patch does not apply, the build fails: no build
# falls back to another pugixml, whose answers differ.
#
# Gumbo, the HTML parser, is Debian's libgumbo-dev, found with pkg-config
# (cmake/gumbo.cmake): its static library in a static build, its shared one
# otherwise. The Windows build has none.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

usage() {
  echo "usage: scripts/build.sh release|shared|sanitize|windows [TARGET...]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
config=$1
shift

pugixml_source=$top/build-deps/pugixml-src

# Makes sure pugixml's source is in build-deps/pugixml-src, or exits 1 with
# the fetch's own words.
fetch_pugixml_source() {
  local log
  log=$(mktemp)
  if ! scripts/fetch-pugixml-source.sh "$pugixml_source" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "build.sh: could not fetch pugixml's source, which the $config build compiles" >&2
    exit 1
  fi
  rm -f "$log"
}

# The builds that a developer rebuilds again and again, release and
# sanitize, use Ninja: after an edit it finds what to rebuild in a
# hundredth of the time that make takes, which is seconds of every loop.
# The others keep make, which is all that they need.
generator="Unix Makefiles"
case "$config" in
  release)
    dir=build
    packages=(cmake ninja-build g++ patch pkg-config libgumbo-dev libexpat1-dev libgtest-dev libgmock-dev
              locales)
    generator=Ninja
    options=(-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON)
    ;;
  shared)
    dir=build-shared
    packages=(cmake make g++ patch pkg-config libgumbo-dev libexpat1-dev dpkg-dev)
    ;;
  sanitize)
    # One instrumented build serves the suite and the fuzzer. clang, as
    # libFuzzer needs it; it also compiles the instrumented tests in about a
    # third of GCC's time.
    dir=build-asan
    packages=(cmake ninja-build clang libclang-rt-14-dev patch pkg-config libgumbo-dev libexpat1-dev
              libgtest-dev libgmock-dev locales)
    generator=Ninja
    options=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
             -DZELKIN_SANITIZE=ON -DZELKIN_FUZZ=ON -DZELKIN_STATIC=OFF)
    ;;
  windows)
    dir=build-windows
    packages=(cmake make g++-mingw-w64-x86-64 patch groff-base)
    # The end-to-end table is the native cli_test of build/, run against the
    # .exe under wine (scripts/test-windows.sh).
    options=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$top/cmake/windows/mingw-w64.cmake"
             -DZELKIN_HOST_CLI_TEST="$top/build/tests/cli_test" -DBUILD_TESTING=ON)
    ;;
  *) usage ;;
esac

scripts/install-packages.sh "${packages[@]}"
fetch_pugixml_source
if [ "$config" = shared ]; then
  # Debian's hardening flags, as the package build would use them; build
  # type None adds nothing to them, and their -g keeps the symbols.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  options=(-DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF -DZELKIN_STATIC=OFF
           -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
           -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)")
fi

options+=(-DZELKIN_PUGIXML_SOURCE="$pugixml_source")

mkdir -p "$dir"
log=$dir/build.log
# A folder configured for another generator is configured anew, once: CMake
# refuses to change the generator of a folder.
cache=$dir/CMakeCache.txt
if [ -f "$cache" ] && ! grep -qx "CMAKE_GENERATOR:INTERNAL=$generator" "$cache"; then
  rm -rf "$cache" "$dir/CMakeFiles"
fi
if ! cmake -S . -B "$dir" -G "$generator" "${options[@]}" >"$log" 2>&1; then
  cat "$log" >&2
  echo "build.sh: configuring $dir failed" >&2
  exit 1
fi

# The build stamp of --version is the compiler's __DATE__ and __TIME__: in
# UTC when SOURCE_DATE_EPOCH is set (scripts/release.sh sets it), and in the
# local time zone otherwise, which is UTC here too, so that every stamp
# these scripts make reads alike.
export TZ=UTC0
targets=()
[ $# -eq 0 ] || targets=(--target "$@")
if ! cmake --build "$dir" -j"$(nproc)" "${targets[@]}" >"$log" 2>&1; then
  cat "$log" >&2
  echo "build.sh: building $dir failed" >&2
  exit 1
fi
