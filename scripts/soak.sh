#!/usr/bin/env bash
# soak.sh [seconds] : hostile traffic against Corlan on the simulated rack.
#
# 1. Soak: floods one Corlan for <seconds> (default 600) at RATE datagrams a
#    second (default 10000) with the mix of tools/corlan-flood/flood.h (random
#    bytes, malformed frames, 64 KB datagrams, every command with valid and
#    wild values, frames split over datagrams), samples its memory once a
#    second, then sends one command and measures until the rack sees it.
# 2. Rate search: for the console going to a file and to /dev/null, raises the
#    rate step by step (STEP_SECONDS each, default 10) and reports the highest
#    rate the kernel delivered without dropping a datagram for the port.
#
# Everything stays on 127.0.0.1 inside a temporary folder. SEARCH=0 skips the
# rate search, SOAK=0 the soak. Fails when Corlan dies, when the command after
# the flood does not run within 100 ms, or when memory keeps growing.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
rate=${RATE:-10000}
step_seconds=${STEP_SECONDS:-10}
build=${BUILD:-build}

if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target Corlan corlan-flood >/dev/null
flood=$PWD/$build/bin/corlan-flood

work=$(mktemp -d /tmp/corlan-soak.XXXXXX)
# A copy under another name: a Corlan started elsewhere on this machine ends
# every older process named Corlan, and must not end this one.
corlan=$work/corlan-soak
cp "$build/bin/Corlan" "$corlan"
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# Kernel drops of the UDP socket bound to port $1 (the drops column of /proc/net/udp).
drops() {
  local hex
  hex=$(printf '%04X' "$1")
  awk -v p=":$hex" 'NR > 1 && substr($2, length($2) - 4) == p { d += $NF } END { print d + 0 }' /proc/net/udp
}

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
cpu_s() { awk '{ printf "%.1f", ($14 + $15) / '"$(getconf CLK_TCK)"' }' "/proc/$1/stat"; }

# start_corlan <console target>: a fresh run directory and a fresh process.
start_corlan() {
  local run=$work/run
  rm -rf "$run"
  mkdir -p "$run/plc1" "$run/plc2" "$run/home"
  cat >"$run/rack.ini" <<'EOF'
; one card of every model; slot 7 is named only by the probe command
[board]
kind = 0xA3
tasks = 2
[slots]
1 = 0x81
2 = 0x83
3 = 0x82
4 = 0x84
5 = 0x85
6 = 0x70
7 = 0x83
EOF
  printf 'EXIT\n' >"$run/plc1/RESET.PLC"
  printf '#LE:1\nOUTI:0,1,1\nDLY:50\nOUTI:0,1,0\nGO:1\n' >"$run/plc2/RESET.PLC"
  port=$(free_port)
  simport=$(free_port)
  CORLAN_RUNDIR=$run CORLAN_PIDFILE=$run/pid CORLAN_PORT=$port CORLAN_IFACE=lo \
    CORLAN_HOMEDIR=$run/home CORLAN_BUS=sim:$run/rack.ini CORLAN_SIM_PORT=$simport \
    "$corlan" >"$1" 2>&1 &
  pid=$!
  for _ in $(seq 100); do
    [ "$(drops "$port")" = 0 ] && grep -q ":$(printf '%04X' "$port") " /proc/net/udp && break
    sleep 0.05
  done
  sleep 0.5
}

stop_corlan() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}

status=0

if [ "${SOAK:-1}" != 0 ]; then
  echo "== soak: $seconds s at $rate datagrams/s, console to /dev/null"
  start_corlan /dev/null
  : >"$work/rss"
  (
    t=0
    while kill -0 "$pid" 2>/dev/null; do
      echo "$t $(rss_kb "$pid")" >>"$work/rss"
      sleep 1
      t=$((t + 1))
    done
  ) &
  sampler=$!
  before=$(drops "$port")
  "$flood" flood "$port" "$rate" "$seconds" | sed 's/^/flood: /'
  after=$(drops "$port")
  if ! kill -0 "$pid" 2>/dev/null; then
    st=0
    wait "$pid" || st=$?
    echo "FAIL: Corlan died during the flood (wait status $st, last memory sample: $(tail -1 "$work/rss"))"
    exit 1
  fi
  probe=$("$flood" probe "$port" "$simport" 7 || true)
  echo "probe: command after the flood: $probe"
  echo "kernel drops during the soak: $((after - before))"
  echo "Corlan CPU time: $(cpu_s "$pid") s"
  kill "$sampler" 2>/dev/null || true
  wait "$sampler" 2>/dev/null || true
  # Memory: the first minute (or tenth) against the rest of the run.
  awk -v warm=$((seconds / 10 < 60 ? seconds / 10 : 60)) '
    $2 > 0 { if ($1 <= warm) { if ($2 > w) w = $2 } else { if ($2 > r) r = $2 }; last = $2; n++;
             if (!min || $2 < min) min = $2 }
    END { printf "RSS kB: samples %d, min %d, peak in warm-up %d, peak after %d, last %d\n", n, min, w, r, last
          if (r > w * 1.1 + 1024) { print "FAIL: memory keeps growing"; exit 1 } }' "$work/rss" || status=1
  ms=${probe#latency_ms=}
  if [ "$ms" = none ] || awk -v m="$ms" 'BEGIN { exit !(m > 100) }'; then
    echo "FAIL: the command after the flood took more than 100 ms"
    status=1
  fi
  stop_corlan
fi

if [ "${SEARCH:-1}" != 0 ]; then
  for console in file /dev/null; do
    target=$console
    [ "$console" = file ] && target=$work/console.txt
    echo "== rate search, console to $console, $step_seconds s a step"
    start_corlan "$target"
    best=0
    for r in 1000 2000 3000 4000 4500 5000 5500 6000 7000 8000 10000 12000 15000; do
      before=$(drops "$port")
      out=$("$flood" flood "$port" "$r" "$step_seconds" "$r")
      sleep 1
      lost=$(($(drops "$port") - before))
      sent_rate=$(echo "$out" | sed 's/.*rate=//')
      echo "asked $r/s: sent $sent_rate/s, kernel drops $lost"
      [ "$lost" = 0 ] || break
      best=$sent_rate
    done
    if ! kill -0 "$pid" 2>/dev/null; then
      st=0
      wait "$pid" || st=$?
      echo "FAIL: Corlan died during the rate search (wait status $st)"
      exit 1
    fi
    [ "$console" = file ] && echo "console file: $(stat -c %s "$target") bytes"
    echo "highest rate without kernel drops, console to $console: $best datagrams/s"
    stop_corlan
  done
fi
exit $status
