#!/bin/sh
# Test-program launcher for the Windows cross build: wine-run.sh WINE WINESERVER PROGRAM ARGS...
# The first program of a wine session would start the wine server and the session's
# background programs (services, explorer) with its own stdout and stderr, and ctest
# would then wait for them to end before it sees that program end. So when no server
# runs for the prefix, this starts one, and the session, detached from the output. The
# server leaves 10 seconds after its last program.
wine=$1
wineserver=$2
shift 2
if "$wineserver" -p10 </dev/null >/dev/null 2>&1; then  # fails when one already runs
  "$wine" wineboot </dev/null >/dev/null 2>&1 || true
fi
exec "$wine" "$@"
