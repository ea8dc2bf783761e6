#!/usr/bin/env bash
# fuzz.sh [seconds] [target...]: builds the fuzz targets of fuzz/ with clang
# (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) into build-fuzz/
# and runs each for the given seconds (default 60), one after the other,
# printing executions, crashes and coverage per target. Without targets every
# target runs. New inputs go to build-fuzz/corpus/<target>/, crash inputs to
# build-fuzz/artifacts/<target>/; the committed seeds in fuzz/corpus/<target>/
# are only read.
#
# VZ5_FUZZ_RUNS=<n> also ends each target after n inputs, whichever comes
# first.
#
# fuzz.sh --smoke: each target on its seeds and a few seconds more, in a
# scratch corpus; fails when a target does not build or crashes (the test
# command runs this).
#
# VZ5_FUZZ_BUILD=<build dir> runs the targets of that build instead of
# build-fuzz/: the clang sanitizer build (build-asan/ of scripts/test.sh)
# links them against its own code, which carries no coverage for the fuzzer,
# so that the test command's smoke run needs no build of its own. Campaigns
# use build-fuzz/, whose code is instrumented throughout.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

smoke=0
if [ "${1:-}" = "--smoke" ]; then
  smoke=1
  shift
fi
seconds=60
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
[ $smoke -eq 1 ] && seconds=${VZ5_FUZZ_SMOKE_SECONDS:-4}

bash scripts/setup.sh

dir=${VZ5_FUZZ_BUILD:-build-fuzz}
if [ -n "${VZ5_FUZZ_BUILD:-}" ]; then
  if [ ! -d "$dir/fuzz" ]; then
    echo "$dir has no fuzz targets: configure it with CC=clang CXX=clang++ -DVZ5_SANITIZE=ON" >&2
    exit 1
  fi
  echo "fuzz: the targets of $dir (its code has no coverage instrumentation for the fuzzer)"
elif [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVZ5_FUZZ=ON
fi
cmake --build "$dir" -j "$(nproc)"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(cd "$dir/fuzz" && ls fuzz_* | sed 's/^fuzz_//' | sort)
fi

# The targets hand their inputs over as files: in memory where there is room.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
# Reports of a failed check go to the log with a stack; leaks are faults too.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

scratch=$(mktemp -d /tmp/vz5-fuzzrun.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failed=0
printf '%-12s %12s %8s %8s %8s %s\n' target executions crashes cov ft seeds
for t in "${targets[@]}"; do
  prog="$top/$dir/fuzz/fuzz_$t"
  seeds="$top/fuzz/corpus/$t"
  if [ ! -x "$prog" ]; then
    echo "$t: no such target ($prog)" >&2
    failed=1
    continue
  fi
  mkdir -p "$seeds"
  if [ $smoke -eq 1 ]; then
    corpus="$scratch/corpus-$t"
    artifacts="$scratch/artifacts-$t/"
  else
    corpus="$top/$dir/corpus/$t"
    artifacts="$top/$dir/artifacts/$t/"
  fi
  mkdir -p "$corpus" "$artifacts"
  before=$(find "$artifacts" -type f | wc -l)
  log="$scratch/$t.log"
  rc=0
  limits=(-max_total_time="$seconds")
  [ $smoke -eq 0 ] && [ -n "${VZ5_FUZZ_RUNS:-}" ] && limits+=(-runs="$VZ5_FUZZ_RUNS")
  "$prog" "${limits[@]}" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts" "$corpus" "$seeds" >"$log" 2>&1 || rc=$?
  after=$(find "$artifacts" -type f | wc -l)
  crashes=$((after - before))
  if [ $rc -ne 0 ] && [ $crashes -eq 0 ]; then crashes=1; fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  status=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$status")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$status")
  printf '%-12s %12s %8s %8s %8s %s\n' "$t" "${execs:-?}" "$crashes" "${cov:-?}" "${ft:-?}" \
    "$(find "$seeds" -type f | wc -l)"
  if [ $crashes -ne 0 ]; then
    failed=1
    echo "---- $t failed (exit $rc); its log:" >&2
    grep -v -E '^#[0-9]+' "$log" | tail -60 >&2
    [ $smoke -eq 1 ] || echo "---- crash inputs in $artifacts" >&2
  fi
done
exit $failed
