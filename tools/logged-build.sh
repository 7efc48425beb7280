#!/usr/bin/env bash
# Runs one stage of a build (a cmake command) with its whole output in a log
# file, showing only ninja's "[n/m]" counter: on one line on a terminal,
# otherwise a line at each tenth of the build. When the stage fails, the
# log's tail is shown and the status is 1. It first checks that the log
# and its folder can be written, and says why not (status 1, nothing run).
# usage: logged-build.sh <log file> <command> [<argument>...]
# Under sh (which knows no pipefail), run again with bash.
if [ -z "${BASH_VERSION:-}" ]; then exec bash "$0" "$@"; fi
set -euo pipefail
log=$1; shift
folder=$(dirname "$log")

# The first path that stops this user from writing the log or the build in
# its folder: the nearest existing folder on the way when the folder is yet
# to be made, the folder, the log, or a file at the top of the folder.
blocking_path() {
  local path=$folder
  while [ ! -e "$path" ]; do path=$(dirname "$path"); done
  if [ ! -d "$path" ] || [ ! -w "$path" ] || [ ! -x "$path" ]; then echo "$path"; return; fi
  [ "$path" = "$folder" ] || return 0
  if [ -e "$log" ] && [ ! -w "$log" ]; then echo "$log"; return; fi
  find "$folder" -mindepth 1 -maxdepth 1 ! -writable -print -quit 2>/dev/null
}

blocked=$(blocking_path)
if [ -n "$blocked" ]; then
  me=$(id -un) owner=$(stat -c %U "$blocked" 2>/dev/null || echo "another user")
  inside=0
  case $blocked in "$folder"|"$folder"/*) inside=1 ;; esac
  if [ ! -d "$blocked" ] && [ $inside -eq 0 ]; then
    echo "$blocked is no folder, so the build folder $folder cannot be made in it."
  elif [ "$owner" != "$me" ]; then
    why="it belongs to $owner"
    [ "$owner" != root ] || [ $inside -eq 0 ] ||
      why+=", probably since an earlier set-up ran as root (which leaves the build folders root's)"
    echo "$me cannot write $blocked: $why."
    if [ $inside -eq 1 ]; then
      echo "Remove the build folder as $owner (for example: sudo rm -rf $folder), or run this as $owner."
    else
      echo "Run this in a clone that $me may write, or as $owner."
    fi
  else
    echo "$me cannot write $blocked: its permissions do not allow it (for example: chmod u+w $blocked)."
  fi
  echo "Not run: $* (its log would be $log)"
  exit 1
fi
mkdir -p "$folder"
tty=0
[ -t 1 ] && tty=1
if ! "$@" 2>&1 | tee "$log" | awk -v tty="$tty" '
    match($0, /^\[[0-9]+\/[0-9]+\]/) {
      split(substr($0, 2, RLENGTH - 2), step, "/")
      if (tty) printf "\r  step %d of %d", step[1], step[2]
      else if (int(step[1] * 10 / step[2]) > shown) {
        shown = int(step[1] * 10 / step[2]); printf "  step %d of %d\n", step[1], step[2]
      }
      fflush()
    }
    END { if (tty && NR) print "" }'; then
  tail -n 40 "$log"
  echo "failed: $* (the whole output is in $log)"
  exit 1
fi
