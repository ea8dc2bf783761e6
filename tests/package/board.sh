#!/usr/bin/env bash
# board.sh <board build dir>: the board bundle from a finished board build.
# Its programs must be 32-bit ARM, and its start script, run with the run
# directory overridden, must start Corlan and Corwatch from there: the
# unpacked bundle is the run directory, the programs run under qemu on the
# simulated rack, on loopback. Only the processes it started are stopped.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/vz5-board.XXXXXX)
rundir=$work/run
# The programs started by the script: those whose command line names a
# program of the run directory. The only ones stopped at the end.
ours() {
  # "[/]tmp/...": the pattern does not match grep's own command line.
  grep -ls "[${rundir:0:1}]${rundir:1}/$1" /proc/[0-9]*/cmdline | sed -n 's|^/proc/\([0-9]*\)/cmdline$|\1|p'
  return 0
}
cleanup() {
  local pid
  for pid in $(ours Corlan) $(ours Corwatch); do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  [ -f "$work/start.log" ] && sed 's/^/  | /' "$work/start.log" >&2
  echo "FAIL: $*" >&2
  exit 1
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
rm -f "$build"/dist/vz5-board-*.tar.gz
cmake --build "$build" --target board_bundle >/dev/null
bundle=$build/dist/vz5-board-$version-armhf.tar.gz
[ -f "$bundle" ] || fail "no bundle $bundle"
tar -xzf "$bundle" -C "$work"
top=$work/vz5-board-$version
for f in mmc/Corlan mmc/Corwatch mmc/corlan-check mmc/run.sh mmc/plc1/ mmc/plc8/ board.md controller.md corwatch.md \
         plc-check.md; do
  [ -e "$top/$f" ] || fail "the bundle lacks $f"
done
for f in mmc/Corlan mmc/Corwatch mmc/corlan-check mmc/run.sh; do
  [ -x "$top/$f" ] || fail "$f is not executable"
done
for p in Corlan Corwatch corlan-check; do
  kind=$(file -b "$top/mmc/$p")
  echo "$p: $kind"
  case "$kind" in
    "ELF 32-bit LSB"*ARM*) ;;
    *) fail "$p is not a 32-bit ARM program" ;;
  esac
done

# The run directory: the bundle's mmc/ with a rack file. Each program becomes
# a script that starts the real one through qemu from its own folder, so that
# its command line shows where it was started from.
cp -a "$top/mmc" "$rundir"
cp "$root/examples/basic/rack.ini" "$rundir/rack.ini"
qemu=$(command -v qemu-arm || command -v qemu-arm-static) || fail "no qemu-arm"
[ -e /lib/ld-linux-armhf.so.3 ] || qemu="$qemu -L /usr/arm-linux-gnueabihf"

# The checker as a technician runs it on the board: the bundle's programs and
# an example's, with the example's cards.
mkdir -p "$work/check"
cp -r "$root/examples/cards/." "$work/check/"
$qemu "$top/mmc/corlan-check" --rack "$work/check/rack.ini" "$work/check" >"$work/check.log" 2>&1 ||
  { sed 's/^/  | /' "$work/check.log" >&2; fail "the board's corlan-check found findings in examples/cards"; }
printf 'OTU:2,0,1\nEND\n' >"$work/check/plc1/FLOW.PLC"
status=0
$qemu "$top/mmc/corlan-check" --rack "$work/check/rack.ini" "$work/check" >"$work/check.log" 2>&1 || status=$?
[ $status -eq 2 ] && grep -q '\[E101\]' "$work/check.log" || fail "the board's corlan-check missed an unknown keyword"
echo "ok   the bundle's corlan-check runs on the board's processor"
for p in Corlan Corwatch; do
  mv "$rundir/$p" "$rundir/$p.arm"
  printf '#!/bin/sh\nexec %s "$(cd "$(dirname "$0")" && pwd)/%s.arm" "$@"\n' "$qemu" "$p" >"$rundir/$p"
  chmod 0755 "$rundir/$p"
done
mkdir -p "$work/home"
port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

# The start script from elsewhere, as the board runs its copy at boot.
(cd "$work/home" && env CORLAN_RUNDIR="$rundir" CORLAN_PIDFILE="$work/corlan.pid" CORLAN_PORT="$port" \
  CORLAN_IFACE=lo CORLAN_HOMEDIR="$work/home" CORLAN_BUS="sim:$rundir/rack.ini" CORWATCH_DRYRUN=1 \
  sh "$rundir/run.sh" >"$work/start.log" 2>&1) || fail "the start script exited with $?"

corlan='' corwatch=''
deadline=$((SECONDS + 30))
while [ $SECONDS -lt $deadline ]; do
  corlan=$(ours Corlan) corwatch=$(ours Corwatch)
  [ -n "$corlan" ] && [ -n "$corwatch" ] && [ -f "$work/home/run.sh" ] && [ -s "$work/corlan.pid" ] && break
  sleep 0.1
done
[ -n "$corlan" ] || fail "the start script did not start Corlan from $rundir"
[ -n "$corwatch" ] || fail "the start script did not start Corwatch from $rundir"
# Corlan took over: its lock holds its process, and it copied the start
# script to the home folder for the next boot.
[ -s "$work/corlan.pid" ] || fail "Corlan wrote no lock file"
grep -qw "$corlan" "$work/corlan.pid" || fail "the lock file names $(cat "$work/corlan.pid"), not $corlan"
cmp -s "$rundir/run.sh" "$work/home/run.sh" || fail "no copy of the start script in the home folder"
echo "ok   the bundle's start script started Corlan ($corlan) and Corwatch ($corwatch) from $rundir"
