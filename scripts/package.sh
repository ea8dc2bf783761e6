#!/usr/bin/env bash
# package.sh: every package of the project into dist/, each checked as the
# test command checks it:
#   libdorlix<N>_<version>_<arch>.deb, libdorlix-dev_..., vz5-station-tools_...
#                                      Debian packages, from build/
#   vz5-board-<version>-armhf.tar.gz   the board bundle, from build-arm/
#   dorlix-sdk-<version>-win32.zip     the Windows SDK, from build-win/
# Builds what is missing (incrementally where the builds exist) and installs
# the Debian packages it needs, as the test scripts do. The version is the
# project's, in the top CMakeLists.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

bash scripts/build.sh build
bash scripts/test-arm.sh --build-only
bash scripts/test-windows.sh --build-only

# Each check makes its package in <build>/dist and tries it out: a station
# program against the installed and the unpacked Debian packages plus lintian,
# the bundle's start script under qemu, the station programs against the SDK
# (built only: running them needs the Wine prefix of the test command).
bash tests/package/linux.sh build
bash tests/package/board.sh build-arm
bash tests/package/windows.sh build-win --no-run

rm -rf dist
mkdir dist
cp build/dist/*.deb build-arm/dist/*.tar.gz build-win/dist/*.zip dist/
echo "package: dist/"
ls -l dist
