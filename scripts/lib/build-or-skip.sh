# build_or_skip WHO CONFIG [TARGET...]: builds CONFIG with scripts/build.sh.
# When pugixml's source cannot be had outside CI (build.sh's status 77), says
# that WHO is skipped and ends the calling script with status 0; any other
# failure ends it with the build's status.
build_or_skip() {
  local who=$1 status=0
  shift
  scripts/build.sh "$@" || status=$?
  if [ $status -eq 77 ]; then
    echo "$who: SKIPPED, as pugixml's source is not available" >&2
    exit 0
  fi
  [ $status -eq 0 ] || exit $status
}
