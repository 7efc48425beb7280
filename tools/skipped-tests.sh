#!/usr/bin/env bash
# Names each test of the last ctest run in a build folder that skipped,
# with the reason it gave (ctest counts a GoogleTest test that skipped as
# passed, and shows its output only on failure). Prints nothing when none
# skipped.
# usage: skipped-tests.sh <build dir>
# Under sh (which knows no pipefail), run again with bash.
if [ -z "${BASH_VERSION:-}" ]; then exec bash "$0" "$@"; fi
set -euo pipefail
log=$1/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
awk '
  /^[0-9]+\/[0-9]+ Test: / { program = $3; test = ""; skipping = 0; next }
  /^\[ RUN      \] / { test = $4; reason = ""; skipping = 0; next }
  test != "" && /: Skipped$/ { skipping = 1; next }
  skipping && /^\[  SKIPPED \] / {
    line[++n] = program ": " test ": " (reason == "" ? "no reason given" : reason)
    skipping = 0; next
  }
  skipping && NF { reason = reason (reason == "" ? "" : " ") $0; next }
  END {
    if (n == 0) exit
    print n " test" (n == 1 ? "" : "s") " skipped (ctest counts a GoogleTest skip as passed):"
    for (i = 1; i <= n; i++) print "  " line[i]
  }' "$log"
