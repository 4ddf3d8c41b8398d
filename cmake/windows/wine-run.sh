#!/bin/sh
# Runs a Windows program under wine, quietly. wine needs a UTF-8 locale to
# hand non-ASCII arguments to the program unmangled. WINEPREFIX comes from the
# caller (scripts/test-windows.sh makes a temporary one).
export WINEDEBUG="${WINEDEBUG:--all}"
export LC_ALL=C.UTF-8
exec wine "$@"
