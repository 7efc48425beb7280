#!/usr/bin/env bash
# Runs one test program with TMPDIR set to a folder of its own under /tmp
# (mode 0755, so that the other users a test acts as may enter it), and
# removes that folder with everything in it however the program ends: also
# when a signal (Ctrl-C) ends it, and also folders it left closed.
# usage: scratch_run.sh <program> [<argument>...]
set -u
scratch=""
remove_scratch() {
  [ -n "$scratch" ] || return 0
  chmod -R u+rwX "$scratch" 2>/dev/null
  rm -rf "$scratch"
}
trap remove_scratch EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
scratch=$(mktemp -d "${TMPDIR:-/tmp}/toolkit_test.XXXXXX") || exit 1
chmod 0755 "$scratch"
TMPDIR=$scratch "$@"
