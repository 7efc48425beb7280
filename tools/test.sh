#!/usr/bin/env bash
# Builds the toolkit and runs every test: the plain build, the sanitizer
# build, and the fuzz targets for a bounded time. Ends non-zero on any failure.
# The output of each build goes to a log in its folder, shown when it fails.
# TOOLKIT_JOBS sets how many compile and test jobs run at once (default: the
# number of cores); FUZZ_SECONDS how long each fuzz target runs (default 30).
# After each test run, every test that skipped is named with its reason.
# Under sh (which knows no pipefail), run again with bash.
if [ -z "${BASH_VERSION:-}" ]; then exec bash "$0" "$@"; fi
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${TOOLKIT_JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]{0,3}$ ]]; then
  echo "tools/test.sh: TOOLKIT_JOBS must be a whole number from 1 to 9999, not '$jobs'" >&2
  exit 2
fi
fuzz_seconds=${FUZZ_SECONDS:-30}
tools/install-deps.sh

echo "== build and test (build log: build/build.log)"
tools/logged-build.sh build/configure.log cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
tools/logged-build.sh build/build.log cmake --build build -j "$jobs"
status=0
ctest --test-dir build --output-on-failure -j "$jobs" </dev/null || status=$?
tools/skipped-tests.sh build
[ $status -eq 0 ] || exit $status

echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer (build log: build-asan/build.log)"
tools/logged-build.sh build-asan/configure.log cmake -S . -B build-asan -G Ninja \
      -DCMAKE_BUILD_TYPE=Debug -DTOOLKIT_SANITIZE=ON -DTOOLKIT_BENCH=OFF
tools/logged-build.sh build-asan/build.log cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" </dev/null || status=$?
tools/skipped-tests.sh build-asan
[ $status -eq 0 ] || exit $status

echo "== fuzz targets, ${fuzz_seconds}s each (build log: build-fuzz/build.log)"
tools/logged-build.sh build-fuzz/configure.log cmake -S . -B build-fuzz -G Ninja \
      -DCMAKE_BUILD_TYPE=Debug -DTOOLKIT_FUZZ=ON -DTOOLKIT_TESTS=OFF -DTOOLKIT_BENCH=OFF \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
tools/logged-build.sh build-fuzz/build.log cmake --build build-fuzz -j "$jobs"
for target in build-fuzz/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus"
  seeds=tests/fuzz/seeds/${name%_fuzz}
  [ -d "$seeds" ] || seeds=
  echo "-- $name"
  "$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
            -print_final_stats=0 "$corpus" $seeds </dev/null 2>build-fuzz/$name.log \
    || { tail -n 60 build-fuzz/$name.log; exit 1; }
done
echo "all checks passed"
