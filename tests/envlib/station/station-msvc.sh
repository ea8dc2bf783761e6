#!/usr/bin/env bash
# station-msvc.sh <include dir> <lib dir> <bin dir> [--no-run]: the station
# program of station_msvc.c built as Visual Studio's x86 toolchain builds it,
# with LLVM's MSVC-compatible tools from Debian: clang for the MSVC target,
# lld-link with /SAFESEH (Visual Studio's default for x86) against
# <lib dir>/Dorlix.lib, and a kernel32 import library made the same way.
# Its import table must name, for Dorlix.dll, exactly the plain names of the
# exports it calls. Then it runs under Wine beside <bin dir>/Dorlix.dll:
# saves the station name, reads it back in a new process (and through the
# dorlix tool of <bin dir>), writes and reads a packet. --no-run: build and
# check only, where Wine cannot run 32-bit programs.
set -euo pipefail
include=$1 lib=$2 bin=$3
run=1
[ "${4:-}" = "--no-run" ] && run=0
here=$(cd "$(dirname "$0")" && pwd)
wine_run=$(cd "$here/../../../scripts" && pwd)/wine-run.sh
work=$(mktemp -d /tmp/vz5-msvc.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
for tool in clang lld-link llvm-dlltool llvm-readobj; do
  command -v "$tool" >/dev/null || fail "$tool missing (Debian packages clang, lld, llvm)"
done

# The kernel32 calls of the program, stdcall as Windows declares them.
cat >"$work/kernel32.def" <<'EOF'
LIBRARY kernel32.dll
EXPORTS
    ExitProcess@4
    GetCommandLineA@0
    GetStdHandle@4
    WriteFile@20
EOF
llvm-dlltool -m i386 -k -d "$work/kernel32.def" -l "$work/kernel32.lib"
clang --target=i686-pc-windows-msvc -O2 -Wall -Wextra -Werror -ffreestanding -I"$include" \
  -c "$here/station_msvc.c" -o "$work/station_msvc.obj"
lld-link /nologo /safeseh /subsystem:console /entry:StationMain /nodefaultlib \
  /out:"$work/station_msvc.exe" "$work/station_msvc.obj" "$lib/Dorlix.lib" "$work/kernel32.lib" ||
  fail "lld-link /safeseh refused the program against $lib/Dorlix.lib"
echo "ok   station_msvc.exe linked by lld-link /safeseh against Dorlix.lib"

# "Name: Dorlix.dll" starts the DLL's block of "Symbol: <name> (<hint>)" lines.
imports=$(llvm-readobj --coff-imports "$work/station_msvc.exe" |
  awk '/^ *Name: /{dll=$2} /^ *Symbol: /{if (tolower(dll) == "dorlix.dll") print $2}' | sort)
want=$(printf '%s\n' GetSysEnv GetSysEnvStrSize ParseStdHead_Info SaveSysEnv WriteStdHead WriteStdHead_Info | sort)
if [ "$imports" != "$want" ]; then
  fail "station_msvc.exe imports from Dorlix.dll: $(echo $imports), not: $(echo $want)"
fi
echo "ok   it imports from Dorlix.dll exactly: $(echo $imports)"
[ $run -eq 1 ] || exit 0

cp "$bin/Dorlix.dll" "$bin/dorlix.exe" "$work/"
cd "$work"
step() { # <wanted output> <program> [args...]
  local want=$1 got
  shift
  got=$("$wine_run" "$work/$1" "${@:2}" | tr -d '\r') || fail "$* exited with $?"
  [ "$got" = "$want" ] || fail "$* printed '$got', not '$want'"
  echo "ok   $*"
}
step ok station_msvc.exe write "Lane 9"
step "Lane 9" station_msvc.exe read
step "Lane 9" dorlix.exe env get 1
