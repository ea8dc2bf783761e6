#!/usr/bin/env bash
# Runs every test: the normal build, then the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then under ThreadSanitizer,
# then the board build, then the Windows build of the library under Wine;
# the packages of each build are checked after it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

bash scripts/build.sh build
(cd build && ctest --output-on-failure -j "$jobs" --timeout 300)
# The install rules and the Debian packages, from that build: a station
# program outside the tree builds against them; lintian checks the packages.
bash tests/package/linux.sh build

bash scripts/build.sh build-asan -DVZ5_SANITIZE=ON -DVZ5_BENCH=OFF
# Leak checking is on by default; no ASAN_OPTIONS here, so that a test program
# may set its own defaults.
(cd build-asan && UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs" --timeout 600)

# ThreadSanitizer over the controller's and the library's tests. Reports go to
# files, so that those of Corlan processes started by the tests count as well;
# any report fails the stage. Address-space randomisation is off for the run:
# the sanitizer's fixed memory layout does not fit every kernel's random one.
bash scripts/build.sh build-tsan -DVZ5_TSAN=ON -DVZ5_BENCH=OFF
reports=$PWD/build-tsan/tsan-reports
suppressions=$PWD/tests/tsan-suppressions.txt
rm -rf "$reports"
mkdir -p "$reports"
tsan_status=0
(cd build-tsan && TSAN_OPTIONS="suppressions=$suppressions log_path=$reports/report second_deadlock_stack=1" \
  setarch "$(uname -m)" -R ctest --output-on-failure -j "$jobs" --timeout 600) || tsan_status=$?
if compgen -G "$reports/report*" >/dev/null; then
  cat "$reports"/report*
  echo "ThreadSanitizer reported the races above" >&2
  exit 1
fi
[ "$tsan_status" = 0 ] || exit "$tsan_status"

# Every fuzz target built with clang's libFuzzer, run on its seeds and a few
# seconds more: a target that no longer builds or crashes fails the run.
bash scripts/fuzz.sh --smoke

if [ -f scripts/test-arm.sh ]; then
  bash scripts/test-arm.sh
fi

if [ -f scripts/test-windows.sh ]; then
  bash scripts/test-windows.sh
fi
