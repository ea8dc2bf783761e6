#!/usr/bin/env bash
# Runs Corlan on the simulated rack with the example programs, in a fresh
# temporary run directory. Stop it with Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
example=${1:-examples/basic}
run=$(mktemp -d /tmp/corlan-run.XXXXXX)
cp -r "$example"/. "$run"/
echo "run directory: $run"
export CORLAN_RUNDIR=$run
export CORLAN_PIDFILE=$run/daemon_corlan.pid
export CORLAN_HOMEDIR=$run/home
export CORLAN_PORT=${CORLAN_PORT:-2017}
export CORLAN_IFACE=${CORLAN_IFACE:-lo}
export CORLAN_BUS=sim:$run/rack.ini
export CORLAN_SIM_PORT=${CORLAN_SIM_PORT:-2018}
mkdir -p "$CORLAN_HOMEDIR"
echo "simulator control channel: udp 127.0.0.1:$CORLAN_SIM_PORT (try: $PWD/build/bin/corlan-host rack --port $CORLAN_SIM_PORT get 0 1)"
echo "watch every card from a second terminal: $PWD/build/bin/corlan-host watch 127.0.0.1:$CORLAN_PORT"
echo "  (or in a browser: $PWD/build/bin/corlan-host serve 127.0.0.1:$CORLAN_PORT, then open http://127.0.0.1:8017/)"
exec build/bin/Corlan "${@:2}"
