#!/usr/bin/env bash
# bundle.sh <version> <Corlan> <Corwatch> <strip> <output.tar.gz>: the board
# bundle, a tarball with one folder vz5-board-<version>/ holding
#   mmc/        what goes into the run directory /mnt/mmc: Corlan, Corwatch
#               (stripped), the start script run.sh and the task folders
#               plc1/ .. plc8/
#   board.md    how to put it onto a board and how to update one, beside the
#               pages of the two programs (controller.md, corwatch.md)
# Run by the board build's target board_bundle.
set -euo pipefail
version=$1 corlan=$2 corwatch=$3 strip=$4 out=$5
here=$(cd "$(dirname "$0")" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
top=$stage/vz5-board-$version
mkdir -p "$top/mmc"
for n in 1 2 3 4 5 6 7 8; do mkdir "$top/mmc/plc$n"; done
"$strip" -o "$top/mmc/Corlan" "$corlan"
"$strip" -o "$top/mmc/Corwatch" "$corwatch"
cp "$here/run.sh" "$top/mmc/run.sh"
chmod 0755 "$top/mmc/Corlan" "$top/mmc/Corwatch" "$top/mmc/run.sh"
for page in board controller corwatch; do
  cp "$here/../../docs/$page.md" "$top/$page.md"
  chmod 0644 "$top/$page.md"
done
mkdir -p "$(dirname "$out")"
tar -C "$stage" --owner=0 --group=0 --numeric-owner --sort=name -czf "$out" "vz5-board-$version"
echo "board bundle: $out"
