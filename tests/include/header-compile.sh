#!/usr/bin/env bash
# header-compile.sh <source dir>: include/dorlix.h and the field offsets of
# its records (layout_check.c) through every compiler and language mode a
# station program may use, warnings as errors. Each must compile, and each
# must refuse the file with one offset check made false (so the checks really
# stop a compiler, the C89 fallback included). Compilers that are not
# installed are skipped by name.
set -uo pipefail
src=$1
check=$src/tests/include/layout_check.c
flags=(-Wall -Wextra -Wpedantic -Werror -I"$src/include" -c -o /dev/null)
failed=0
ran=0

# <label> <compiler> <language flags...>
try() {
  local label=$1 cc=$2
  shift 2
  if ! command -v "$cc" >/dev/null 2>&1; then
    echo "skip $label: no $cc"
    return
  fi
  local out
  if ! out=$("$cc" "$@" "${flags[@]}" "$check" 2>&1); then
    echo "FAIL $label: does not compile"
    echo "$out" | head -20
    failed=1
    return
  fi
  if "$cc" "$@" "${flags[@]}" -DDORLIX_CHECK_BROKEN "$check" >/dev/null 2>&1; then
    echo "FAIL $label: a false offset check compiles"
    failed=1
    return
  fi
  ran=$((ran + 1))
  echo "ok   $label"
}

while read -r label cc lang; do
  # shellcheck disable=SC2086
  try "$label" "$cc" $lang
done <<'MODES'
gcc-c89          gcc                        -std=c89 -pedantic-errors
gcc-c99          gcc                        -std=c99
gcc-c11          gcc                        -std=c11
g++-c++98        g++                        -x c++ -std=c++98
g++-c++11        g++                        -x c++ -std=c++11
g++-c++14        g++                        -x c++ -std=c++14
g++-c++17        g++                        -x c++ -std=c++17
g++-c++20        g++                        -x c++ -std=c++20
clang-c89        clang                      -std=c89 -pedantic-errors
clang-c++17      clang                      -x c++ -std=c++17
mingw32-c89      i686-w64-mingw32-gcc       -std=c89 -pedantic-errors
mingw32-c11      i686-w64-mingw32-gcc       -std=c11
mingw32-c++11    i686-w64-mingw32-g++       -x c++ -std=c++11
mingw32-c++20    i686-w64-mingw32-g++       -x c++ -std=c++20
mingw64-c89      x86_64-w64-mingw32-gcc     -std=c89 -pedantic-errors
mingw64-c++17    x86_64-w64-mingw32-g++     -x c++ -std=c++17
msvc-abi-c89     clang                      --target=i686-pc-windows-msvc -std=c89
msvc-abi-c++14   clang                      --target=i686-pc-windows-msvc -x c++ -std=c++14
armhf-c11        arm-linux-gnueabihf-gcc    -std=c11
MODES

echo "$ran compiler modes checked"
[ $ran -gt 0 ] || failed=1
exit $failed
