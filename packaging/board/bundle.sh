#!/usr/bin/env bash
# bundle.sh <version> <Corlan> <Corwatch> <strip> <output.tar.gz> [<corlan-check>]:
# the board bundle, a tarball with one folder vz5-board-<version>/ holding
#   mmc/        what goes into the run directory /mnt/mmc: Corlan, Corwatch
#               and the program checker corlan-check (stripped), the start
#               script run.sh and the task folders plc1/ .. plc8/
#   board.md    how to put it onto a board and how to update one, beside the
#               pages of the programs (controller.md, corwatch.md, plc-check.md)
# Run by the board build's target board_bundle.
set -euo pipefail
version=$1 corlan=$2 corwatch=$3 strip=$4 out=$5 check=${6:-}
here=$(cd "$(dirname "$0")" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
top=$stage/vz5-board-$version
mkdir -p "$top/mmc"
for n in 1 2 3 4 5 6 7 8; do mkdir "$top/mmc/plc$n"; done
"$strip" -o "$top/mmc/Corlan" "$corlan"
"$strip" -o "$top/mmc/Corwatch" "$corwatch"
if [ -n "$check" ]; then
  "$strip" -o "$top/mmc/corlan-check" "$check"
  chmod 0755 "$top/mmc/corlan-check"
fi
cp "$here/run.sh" "$top/mmc/run.sh"
chmod 0755 "$top/mmc/Corlan" "$top/mmc/Corwatch" "$top/mmc/run.sh"
for page in board controller corwatch plc-check; do
  cp "$here/../../docs/$page.md" "$top/$page.md"
  chmod 0644 "$top/$page.md"
done
mkdir -p "$(dirname "$out")"
tar -C "$stage" --owner=0 --group=0 --numeric-owner --sort=name -czf "$out" "vz5-board-$version"
echo "board bundle: $out"
