#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Test-program launcher for the Windows cross build: wine-run.sh WINE WINESERVER PROGRAM ARGS...
# The first program of a wine session would start the wine server and the session's
# background programs (services, explorer) with its own stdout and stderr, and ctest
# would then wait for them to end before it sees that program end. So when no server
# runs for the prefix, this starts one, and the session, detached from the output;
# programs started meanwhile wait for that (a lock beside the prefix). The server
# leaves 10 seconds after its last program.
wine=$1
wineserver=$2
shift 2
prefix=${WINEPREFIX:-$HOME/.wine}
mkdir -p "$prefix"  # the server starts only in an existing prefix folder
# -o: the lock is not inherited by the server, which outlives this.
flock -o "$prefix.lock" sh -c '
  if "$1" -p10 </dev/null >/dev/null 2>&1; then  # fails when a server already runs
    "$2" wineboot </dev/null >/dev/null 2>&1 || true
  fi' sh "$wineserver" "$wine" || true
exec "$wine" "$@"
