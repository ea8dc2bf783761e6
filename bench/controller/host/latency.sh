#!/usr/bin/env bash
# latency.sh [samples]: where the time of a host command goes, from the
# datagram's arrival to the output register, at 1 and at 8 PLC tasks.
#
# bench_controller_host sends <samples> CTL_OUT commands (default 2000) to a
# Corlan on the simulated rack, one at a time, while perf records, with the
# kernel's clock, probes in Corlan (NetFeed: the receive task has the
# datagram; NETTASK::AddTask: queued; NETTASK::GetTask returning the
# command: a PLC task took it; Task_OUT and outportb: the handler and the
# register write) and the scheduler's switches and wake-ups of its threads.
# latency_stages.py prints the percentiles of each stage with their sample
# count, and what held the processor in the slowest commands.
#
# TASKS=1,8 (default) picks the task counts; RT=1 runs everything a second
# time with Corlan under SCHED_FIFO priority 10 (the real-time experiment),
# RT=only that alone; BUILD=build the build folder; KEEP=<prefix> keeps each
# run's trace and log. Needs root (probes) and perf (linux-perf, installed
# when missing). Everything stays on 127.0.0.1 in a temporary folder; the
# probes are removed at the end.
set -euo pipefail
cd "$(dirname "$0")/../../.."
samples=${1:-2000}
build=${BUILD:-build}
tasks_list=${TASKS:-1,8}

if ! command -v perf >/dev/null; then
  apt-get install -y linux-perf >/dev/null 2>&1 || { apt-get update >/dev/null && apt-get install -y linux-perf >/dev/null; }
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target Corlan bench_controller_host >/dev/null
corlan=$PWD/$build/bin/Corlan

group=vz5lat$$
work=$(mktemp -d /tmp/corlan-latency.XXXXXX)
cleanup() {
  perf probe -q -d "$group:*" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Mangled name of a function of Corlan, by its demangled signature.
nm --defined-only "$corlan" | awk '$2 == "T" {print $3}' >"$work/mangled"
c++filt <"$work/mangled" | paste - "$work/mangled" >"$work/symbols"
probe() { # <event> <signature> [%return] [args...]
  local event=$1 sig=$2 suffix=${3:-}; shift 3 || shift $#
  local sym
  sym=$(awk -F'\t' -v s="$sig" '$1 == s {print $2; exit}' "$work/symbols")
  [ -n "$sym" ] || { echo "no symbol $sig in $corlan" >&2; exit 1; }
  perf probe -q -x "$corlan" --no-demangle -a "$group:$event=$sym$suffix $*"
}
probe netfeed 'NetFeed(char const*, int)'
probe addtask 'NETTASK::AddTask(char const*)' '%return' '$retval'
probe gettask 'NETTASK::GetTask(char*)' '%return' '$retval'
probe taskout 'Task_OUT(int, int, void*)'
probe taskout 'Task_OUT(int, int, void*)' '%return'
probe outportb 'outportb(unsigned short, unsigned char)' '' port byte

# Processor time of the whole machine (idle, steal, total) from /proc/stat.
cpu_times() { awk '/^cpu / {t = 0; for (i = 2; i <= 9; i++) t += $i; print $5 + $6, $9, t}' /proc/stat; }

run() { # <tasks> <rt priority> <label>
  local tasks=$1 rt=$2 before after
  before=$(cpu_times)
  # Under SCHED_FIFO the controller would starve perf's reader of its
  # buffers: perf then runs at a priority above the controller's.
  local above=()
  [ "$rt" -gt 0 ] && above=(chrt -f $((rt + 1)))
  "${above[@]}" perf record -k CLOCK_MONOTONIC -m 16M -a -o "$work/trace.data" \
    -e "$group:netfeed" -e "$group:addtask__return" -e "$group:gettask__return" \
    -e "$group:taskout" -e "$group:taskout__return" -e "$group:outportb" \
    -e sched:sched_wakeup --filter 'comm == "Corlan"' \
    -e sched:sched_switch --filter 'prev_comm == "Corlan" || next_comm == "Corlan"' \
    -- "$build/bench/bench_controller_host" --tasks "$tasks" --samples "$samples" --rt "$rt" \
    --log "$work/sends.txt" 2>"$work/record.err" || { cat "$work/record.err" >&2; return 1; }
  after=$(cpu_times)
  grep -i "lost" "$work/record.err" || true
  perf script -i "$work/trace.data" -F tid,cpu,time,event,trace --ns >"$work/trace.txt" 2>/dev/null
  echo "== $3 =="
  # A virtual machine's processors may be taken away by its host (steal):
  # the timers of such a machine come late, whatever runs inside it.
  echo "$before $after" | awk '{t = $6 - $3; printf "  during the run: processors idle %.0f %%, taken by the host (steal) %.0f %%\n", 100 * ($4 - $1) / t, 100 * ($5 - $2) / t}'
  python3 bench/controller/host/latency_stages.py "$work/sends.txt" "$work/trace.txt" "$tasks"
  echo
  if [ -n "${KEEP:-}" ]; then mv "$work/trace.txt" "$KEEP.$tasks.$rt.txt"; cp "$work/sends.txt" "$KEEP.$tasks.$rt.sends"; fi
  rm -f "$work/trace.data" "$work/trace.txt"
}

echo "host command latency, $samples commands per run; $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
IFS=, read -ra counts <<<"$tasks_list"
if [ "${RT:-0}" != only ]; then
  for t in "${counts[@]}"; do
    run "$t" 0 "$t PLC task(s), normal scheduling"
  done
fi
if [ "${RT:-0}" != 0 ]; then
  for t in "${counts[@]}"; do
    run "$t" 10 "$t PLC task(s), Corlan under SCHED_FIFO 10"
  done
fi
