#!/usr/bin/env bash
# The tools' own checks, a row per point: the scripts run under sh too;
# logged-build.sh runs nothing and says why when the build folder or the
# folder it would be made in cannot be written (another user's, as after a
# set-up as root; closed; a file in the way); tools/test.sh refuses a job
# count that is no whole number; skipped-tests.sh names each test of a
# ctest log that skipped, with its reason.
# usage: tools_checks.sh <source dir> <work dir>
set -u
source=$1 work=$2
rm -rf "$work" && mkdir -p "$work"
fail=0

# expect <name> <status> <expected output> <command>...: the command, run in
# $work, ends with the status and prints exactly the output.
expect() {
  local name=$1 status=$2 text=$3; shift 3
  local got
  got=$(cd "$work" && "$@" 2>&1)
  local code=$?
  if [ "$code" != "$status" ] || [ "$got" != "$text" ]; then
    echo "$name: status $code, expected $status; it printed:"; echo "$got"; fail=1
  fi
}

expect "run-demo.sh under sh" 2 "usage: run-demo.sh <build dir> <work dir> [<examples dir>]" \
  sh "$source/tools/run-demo.sh"
expect "test.sh with a job count of x" 2 \
  "tools/test.sh: TOOLKIT_JOBS must be a whole number from 1 to 9999, not 'x'" \
  env TOOLKIT_JOBS=x sh "$source/tools/test.sh"
expect "a stage under sh" 0 "" sh "$source/tools/logged-build.sh" stage/configure.log echo ran
grep -qx ran "$work/stage/configure.log" || { echo "a stage under sh: no log"; fail=1; }

touch "$work/file"
expect "a file in the way" 1 \
  "file is no folder, so the build folder file/build cannot be made in it.
Not run: touch made (its log would be file/build/configure.log)" \
  "$source/tools/logged-build.sh" file/build/configure.log touch made

# A build folder that the user may not write: as root, one of root's that
# "nobody" runs the stage in (a copy of the script in a folder of mode 0755
# under /tmp, since the clone may be closed to others); otherwise the
# user's own, closed.
if [ "$(id -u)" -eq 0 ]; then
  shared=$(mktemp -d /tmp/tools_checks.XXXXXX) || exit 1
  trap 'rm -rf "$shared"' EXIT
  chmod 0755 "$shared" && mkdir "$shared/build-demo"
  cp "$source/tools/logged-build.sh" "$shared/"
  got=$(cd "$shared" && setpriv --reuid=nobody --regid=nogroup --clear-groups \
          bash logged-build.sh build-demo/configure.log touch made 2>&1)
  code=$?
  expected="nobody cannot write build-demo: it belongs to root, probably since an earlier set-up ran as root (which leaves the build folders root's).
Remove the build folder as root (for example: sudo rm -rf build-demo), or run this as root.
Not run: touch made (its log would be build-demo/configure.log)"
  closed=$shared
else
  mkdir "$work/build-demo" && chmod 0555 "$work/build-demo"
  got=$(cd "$work" && "$source/tools/logged-build.sh" build-demo/configure.log touch made 2>&1)
  code=$?
  expected="$(id -un) cannot write build-demo: its permissions do not allow it (for example: chmod u+w build-demo).
Not run: touch made (its log would be build-demo/configure.log)"
  closed=$work
fi
if [ "$code" != 1 ] || [ "$got" != "$expected" ] || [ -e "$closed/made" ]; then
  echo "a build folder the user may not write: status $code; it printed:"; echo "$got"; fail=1
fi
chmod -R u+w "$work" 2>/dev/null

# A ctest log with a GoogleTest program that skipped two tests (one reason of
# two lines) and ran one, and a script test.
mkdir -p "$work/build/Testing/Temporary"
cat > "$work/build/Testing/Temporary/LastTest.log" <<'LOG'
----------------------------------------------------------
6/9 Testing: xml_test
6/9 Test: xml_test
Output:
----------------------------------------------------------
[ RUN      ] Writer.Sticky
/src/tests/xml/writer_test.cpp:352: Skipped
needs root to act as other users

[  SKIPPED ] Writer.Sticky (0 ms)
[ RUN      ] Writer.Plain
[       OK ] Writer.Plain (1 ms)
[ RUN      ] Writer.Pair
/src/tests/xml/saving_test.cpp:309: Skipped
the mount point row
needs root
[  SKIPPED ] Writer.Pair (3 ms)
[  SKIPPED ] 2 tests, listed below:
[  SKIPPED ] Writer.Sticky
[  SKIPPED ] Writer.Pair
<end of output>
Test Passed.
----------------------------------------------------------
7/9 Testing: demo_checks
7/9 Test: demo_checks
Output:
----------------------------------------------------------
<end of output>
Test Passed.
LOG
expect "skipped tests named" 0 \
  "2 tests skipped (ctest counts a GoogleTest skip as passed):
  xml_test: Writer.Sticky: needs root to act as other users
  xml_test: Writer.Pair: the mount point row needs root" \
  sh "$source/tools/skipped-tests.sh" build
sed -i '/Skipped\|SKIPPED/d' "$work/build/Testing/Temporary/LastTest.log"
expect "no skipped test" 0 "" "$source/tools/skipped-tests.sh" build
exit $fail
