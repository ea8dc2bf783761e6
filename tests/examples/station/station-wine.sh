#!/usr/bin/env bash
# station-wine.sh <Windows build dir> <native build dir>: the reference
# station's end-to-end test (station_e2e.py) with the station program of the
# Windows build (station.exe, the dorlix tool, Dorlix.dll) under Wine,
# against Corlan and the line server of the native build. Builds what it
# needs in both folders. Runs in the Wine prefix VZ5_WINEPREFIX when set (as
# scripts/test-windows.sh sets it; its server is started for good, as that
# script does), else in a scratch prefix made and removed here. Where this
# machine cannot run 32-bit Windows programs it says so and skips.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
win=$(cd "$1" && pwd)
jobs=$(nproc)
if [ ! -f "$2/build.ninja" ]; then
  cmake -S "$root" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVZ5_BENCH=OFF >/dev/null
fi
native=$(cd "$2" && pwd)
cmake --build "$win" -j "$jobs" --target dorlix dorlix_tool station
cmake --build "$native" -j "$jobs" --target Corlan line-server
if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
  echo "station-wine: skipped, this machine runs no 32-bit Windows programs"
  exit 0
fi
if [ -z "${VZ5_WINEPREFIX:-}" ]; then
  scratch=$(mktemp -d /tmp/vz5-station-wine.XXXXXX)
  export VZ5_WINEPREFIX=$scratch/prefix
  trap 'WINEPREFIX=$VZ5_WINEPREFIX wineserver -k >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
fi
# A server that stays up: each program then starts in tens of milliseconds.
"$root/scripts/wine-run.sh" --start
started=$SECONDS
python3 "$here/station_e2e.py" --source "$root" --bin "$native/bin" --wine "$win/bin"
echo "station-wine: $((SECONDS - started)) s under Wine"
