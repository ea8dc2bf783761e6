#!/usr/bin/env bash
# Runs every test: the normal build, then the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the controller's and
# the library's tests under ThreadSanitizer, then the fuzz targets, the board
# build, then the Windows build of the library under Wine; the packages of
# each build are checked after it. The builds keep line tables only for their
# debug information (VZ5_DEBUG_LINES), which is all a failing test's
# backtrace needs.
#
# A build's suite mostly waits (for timers, processes, sockets and the
# browser): it runs in the background while the next build compiles at the
# lowest priority, which takes only the processor time the tests leave. The
# suite's output is shown, and its result checked, once it is done.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
logs=$(mktemp -d /tmp/vz5-test.XXXXXX)
suite_group=
suite_name=
cleanup() {
  if [ -n "$suite_group" ]; then kill -- "-$suite_group" 2>/dev/null || true; fi
  rm -rf "$logs"
}
trap cleanup EXIT

# start_suite <name> <build dir> [VAR=value... command...] [-- ctest options...]:
# the build's suite in the background, in a process group of its own; ctest
# runs with those variables, through that command.
start_suite() {
  suite_name=$1
  local dir=$2
  shift 2
  local prefix=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do prefix+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  echo "test: the $suite_name suite runs beside what follows"
  setsid bash -c 'cd "$1" && shift && exec env "$@"' _ "$dir" "${prefix[@]}" \
    ctest --output-on-failure -j "$jobs" "$@" >"$logs/$suite_name.log" 2>&1 </dev/null &
  suite_group=$!
}
# finish_suite: waits for the suite, shows its output and fails with it.
finish_suite() {
  local status=0
  wait "$suite_group" || status=$?
  suite_group=
  echo "test: the $suite_name suite:"
  cat "$logs/$suite_name.log"
  return "$status"
}
behind() { nice -n 19 "$@"; }

bash scripts/build.sh build -DVZ5_DEBUG_LINES=ON
start_suite native build -- --timeout 300
# The install rules and the Debian packages, from that build: a station
# program outside the tree builds against them; lintian checks the packages.
behind bash tests/package/linux.sh build
# The AddressSanitizer build compiles with clang: half GCC's time for the
# same checks. It also links the fuzz targets.
CC=clang CXX=clang++ behind bash scripts/build.sh build-asan -DVZ5_SANITIZE=ON -DVZ5_BENCH=OFF
finish_suite

# Leak checking is on by default. clang 14's leak checker misreads glibc's
# thread-local storage of a library loaded at run time through its hook on
# __tls_get_addr and now and then crashes a passing program at exit: the hook
# is off for every program of the suite, the test programs and those they
# start. A program's own default options still apply.
start_suite asan build-asan ASAN_OPTIONS=intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1 -- --timeout 600
# So does the ThreadSanitizer build (its runtime linked into each program:
# clang's shared one does not start).
CC=clang CXX=clang++ behind bash scripts/build.sh build-tsan -DVZ5_TSAN=ON -DVZ5_BENCH=OFF
finish_suite

# ThreadSanitizer over the controller's and the library's tests. Reports go to
# files, so that those of Corlan processes started by the tests count as well;
# any report fails the stage. Address-space randomisation is off for the run:
# the sanitizer's fixed memory layout does not fit every kernel's random one.
reports=$PWD/build-tsan/tsan-reports
suppressions=$PWD/tests/tsan-suppressions.txt
rm -rf "$reports"
mkdir -p "$reports"
start_suite tsan build-tsan "TSAN_OPTIONS=suppressions=$suppressions log_path=$reports/report second_deadlock_stack=1" \
  setarch "$(uname -m)" -R -- --timeout 600
# Every fuzz target, linked with clang's libFuzzer in the sanitizer build, run
# on its seeds and a few seconds more: a target that no longer builds or
# crashes fails the run. Then the board build, whose tests run under qemu after
# the suite.
VZ5_FUZZ_BUILD=build-asan behind bash scripts/fuzz.sh --smoke
if [ -f scripts/test-arm.sh ]; then
  behind bash scripts/test-arm.sh --build-only
fi
tsan_status=0
finish_suite || tsan_status=$?
if compgen -G "$reports/report*" >/dev/null; then
  cat "$reports"/report*
  echo "ThreadSanitizer reported the races above" >&2
  exit 1
fi
[ "$tsan_status" = 0 ] || exit "$tsan_status"

if [ -f scripts/test-arm.sh ]; then
  bash scripts/test-arm.sh
fi

if [ -f scripts/test-windows.sh ]; then
  bash scripts/test-windows.sh
fi
