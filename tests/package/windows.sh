#!/usr/bin/env bash
# windows.sh <Windows build dir> [--no-run]: the SDK zip from a finished
# Windows build. It must hold the DLL, both import libraries, the .def file,
# the header, the tool and the library's documentation; the stand-in station
# program is built against its contents alone, in each form (import library
# libdorlix.dll.a, Microsoft-style Dorlix.lib, loaded at run time), and run
# under Wine beside the zip's DLL and tool (station-smoke.sh, in the prefix
# of VZ5_WINEPREFIX); the 32-bit zip's Dorlix.lib also links a program with
# lld-link /safeseh (station-msvc.sh). --no-run: build only, where Wine
# cannot run the programs.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
run=1
[ "${2:-}" = "--no-run" ] && run=0
work=$(mktemp -d /tmp/vz5-sdk.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(sed -n 's/^VZ5_WIN_ARCH:[A-Z]*=//p' "$build/CMakeCache.txt")
[ "$arch" = i686 ] && name=win32 || name=win64
rm -rf "$build/dist"
(cd "$build" && cpack -G ZIP >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
zip=$build/dist/dorlix-sdk-$version-$name.zip
[ -f "$zip" ] || fail "no SDK zip $zip"
unzip -q "$zip" -d "$work"
sdk=$work/dorlix-sdk-$version-$name
for f in bin/Dorlix.dll bin/dorlix.exe lib/libdorlix.dll.a lib/Dorlix.lib lib/Dorlix.def include/dorlix.h \
         doc/dorlix-environment.md; do
  [ -f "$sdk/$f" ] || fail "the SDK lacks $f"
done
echo "ok   $(basename "$zip"): DLL, import libraries, .def, header, tool, documentation"

# The station programs from the SDK's header and libraries only.
cc=$arch-w64-mingw32-gcc-posix
station=$root/tests/envlib/station
bin=$work/bin
mkdir -p "$bin"
build_station() { # <program> <flags...>
  local out=$1
  shift
  "$cc" -Wall -Wextra -Werror -static-libgcc -I"$sdk/include" -o "$bin/$out.exe" \
    "$station/station.c" "$station/station_win32.c" "$@"
}
build_station station_linked -L"$sdk/lib" -ldorlix
build_station station_mslib "$sdk/lib/Dorlix.lib"
build_station station_dynamic -DSTATION_DYNAMIC
cp "$sdk/bin/Dorlix.dll" "$sdk/bin/dorlix.exe" "$bin/"
echo "ok   the station programs built against the SDK"
# The reference station program and its line server, through either import library.
ex=$root/examples/station
"$cc" -std=c99 -Wall -Wextra -Werror -static-libgcc -I"$sdk/include" -o "$bin/station.exe" \
  "$ex"/{station,controller,frame,host,packets}.c -L"$sdk/lib" -ldorlix -lws2_32
"$cc" -std=c99 -Wall -Wextra -Werror -static-libgcc -I"$sdk/include" -o "$bin/line-server.exe" \
  "$ex"/{line_server,host,packets}.c "$sdk/lib/Dorlix.lib" -lws2_32
echo "ok   the reference station program built against the SDK"
if [ $run -eq 1 ]; then
  bash "$station/station-smoke.sh" "$bin"
fi
if [ "$arch" = i686 ]; then
  no_run=()
  [ $run -eq 1 ] || no_run=(--no-run)
  bash "$station/station-msvc.sh" "$sdk/include" "$sdk/lib" "$sdk/bin" "${no_run[@]}"
fi
