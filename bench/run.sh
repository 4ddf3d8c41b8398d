#!/usr/bin/env bash
# The benchmark in one command: installs what it needs from Debian, builds
# zelkin with the reference programs, makes the documents, checks that every
# tool gives the same answer, times them interleaved, each tool plain and
# with glibc's heap on huge pages, and records the table in bench/results.md.
#
# Usage: bench/run.sh [--quick] [--reps N] [--only NAME,...] [--no-record]
#                     [--build DIR] [--data DIR] [-- extra bench.py arguments]
#   --quick      3 rounds (100 start-up runs) instead of 11 (300), for a first
#                look; a full run takes several times as long
#   --reps N     rounds over the catalogue workloads (the small documents
#                get 3N)
#   --only       workloads by name: "count", "get-text start", "get-text end",
#                "full query", "count 1252", "get-text 1252", "count stdin",
#                "count pipe", "get-text pipe", "get-text stdin", "count 30",
#                "get-text 30", "full query 30", "start-up", "deep count",
#                "deep get-text", "wide count", "wide1 count", "list 30",
#                "list", "list mime", "many 2000", "many 10000", "many memory",
#                "match mime"
#   --no-record  print the table without writing bench/results.md (a run
#                with --only never writes it)
#   --build DIR  build folder (default build-bench)
#   --data DIR   where the documents go, about 380 MB (default DIR/bench-data)
# bench.py's own arguments go after "--", for example "-- --no-huge-pages"
# to leave out the huge-page runs, which double the time.
set -euo pipefail
cd "$(dirname "$0")/.."

reps=11
startup_runs=300
only=""
record=1
build=build-bench
data=""
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) reps=3; startup_runs=100 ;;
    --reps) reps="$2"; shift ;;
    --only) only="$2"; shift ;;
    --no-record) record=0 ;;
    --build) build="$2"; shift ;;
    --data) data="$2"; shift ;;
    --) shift; extra=("$@"); break ;;
    *) echo "unknown argument: $1 (see the top of $0)" >&2; exit 2 ;;
  esac
  shift
done
data="${data:-$build/bench-data}"

# xmllint is in libxml2-utils, the MIME database of the "list mime" workload
# in shared-mime-info; the rest builds zelkin and runs the scripts.
packages=(cmake make g++ patch pkg-config libgumbo-dev python3 libxml2-utils xmlstarlet
          shared-mime-info)
scripts/install-packages.sh "${packages[@]}"
# pugixml's source, which the build patches and compiles (cmake/pugixml.cmake).
scripts/fetch-pugixml-source.sh

# The release build, as shipped (static where the toolchain allows it), with
# the reference built the same way, on the same patched pugixml.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZELKIN_BUILD_BENCH=ON \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

# The documents are made again only when the generator or this list changed.
documents=(
  "catalog 100 catalog.xml"
  "catalog 30 catalog30.xml"
  "deep 100000 deep.xml"
  "wide 300000 200 wide.xml"
  "wide 300000 300000 wide1.xml"
  "tiny tiny.xml"
  "page 20 page.html"
  "small 2000 small2000"
  "small 10000 small10000"
)
mkdir -p "$data"
stamp="$( (cat bench/gen_docs.py; printf '%s\n' "${documents[@]}" catalog1252) |
  sha256sum | cut -d' ' -f1)"
if [ "$(cat "$data/stamp" 2>/dev/null)" != "$stamp" ]; then
  echo "Making the documents in $data" >&2
  rm -f "$data/stamp"
  for document in "${documents[@]}"; do
    read -r -a words <<<"$document"
    last=$((${#words[@]} - 1))
    python3 bench/gen_docs.py "${words[@]:0:last}" "$data/${words[last]}" >/dev/null
  done
  # The catalogue in windows-1252, for the conversion of legacy encodings:
  # characters that windows-1252 lacks become iconv's transliterations, and
  # its twin in UTF-8 holds the very same text, for the one-parse reference.
  iconv -f UTF-8 -t WINDOWS-1252//TRANSLIT "$data/catalog.xml" |
    sed '1s/encoding="UTF-8"/encoding="windows-1252"/' > "$data/catalog1252.xml"
  iconv -f WINDOWS-1252 -t UTF-8 "$data/catalog1252.xml" |
    sed '1s/encoding="windows-1252"/encoding="UTF-8"/' > "$data/catalog1252-utf8.xml"
  echo "$stamp" > "$data/stamp"
fi

# Every run's figures go to $build/bench-runs.json, for a closer look.
args=(--build "$build" --data "$data" --reps "$reps" --startup-runs "$startup_runs"
      --raw "$build/bench-runs.json")
if [ -n "$only" ]; then
  args+=(--only "$only")
  record=0
fi
[ "$record" -eq 1 ] && args+=(--results bench/results.md)
args+=(--label "bench/run.sh, $reps rounds")
python3 bench/bench.py "${args[@]}" ${extra[@]+"${extra[@]}"}
