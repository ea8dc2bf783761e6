#!/usr/bin/env bash
# run-example.sh [--check] [folder] [Corlan arguments...]
#
# Runs Corlan on the simulated rack with the example programs, in a fresh
# temporary run directory. Stop it with Ctrl-C. Before the controller starts,
# corlan-check checks the run directory with the example's rack and prints its
# findings; with errors the controller is not started. --check checks and
# stops there (the exit status is the checker's).
#
# VZ5_BUILD_DIR names the build whose programs run (default build);
# VZ5_NO_BUILD=1 uses it as it is, without the set-up and build steps.
set -euo pipefail
cd "$(dirname "$0")/.."
check_only=0
if [ "${1:-}" = "--check" ]; then
  check_only=1
  shift
fi
build=${VZ5_BUILD_DIR:-build}
if [ "${VZ5_NO_BUILD:-0}" != 1 ]; then
  bash scripts/setup.sh
  bash scripts/build.sh "$build"
fi
bin=$(cd "$build" && pwd)/bin
example=${1:-examples/basic}
run=$(mktemp -d /tmp/corlan-run.XXXXXX)
cp -r "$example"/. "$run"/
echo "run directory: $run"

rack=()
[ -f "$run/rack.ini" ] && rack=(--rack "$run/rack.ini")
echo "checking the programs: corlan-check ${rack[*]} $run"
status=0
"$bin/corlan-check" "${rack[@]}" "$run" || status=$?
if [ $check_only -eq 1 ]; then
  rm -rf "$run"
  exit $status
fi
if [ $status -ge 2 ]; then
  echo "run-example: corlan-check found errors (status $status): the controller is not started" >&2
  exit 1
fi

export CORLAN_RUNDIR=$run
export CORLAN_PIDFILE=$run/daemon_corlan.pid
export CORLAN_HOMEDIR=$run/home
export CORLAN_PORT=${CORLAN_PORT:-2017}
export CORLAN_IFACE=${CORLAN_IFACE:-lo}
export CORLAN_BUS=sim:$run/rack.ini
export CORLAN_SIM_PORT=${CORLAN_SIM_PORT:-2018}
mkdir -p "$CORLAN_HOMEDIR"
echo "simulator control channel: udp 127.0.0.1:$CORLAN_SIM_PORT (try: $bin/corlan-host rack --port $CORLAN_SIM_PORT get 0 1)"
echo "watch every card from a second terminal: $bin/corlan-host watch 127.0.0.1:$CORLAN_PORT"
echo "  (or in a browser: $bin/corlan-host serve 127.0.0.1:$CORLAN_PORT, then open http://127.0.0.1:8017/)"
exec "$bin/Corlan" "${@:2}"
