#!/usr/bin/env bash
# linux.sh <build dir>: the library as a station integrator gets it, from a
# finished native build. A C program outside the tree (the stand-in station
# program) is built against
#   - a copy installed with a prefix and DESTDIR, through pkg-config and
#     through find_package(Dorlix);
#   - the contents of the Debian packages made by CPack, unpacked with
#     dpkg-deb -x (never installed),
# and run: one build saves the station name, the other reads it back. The
# packages' split and dependencies are checked, and lintian must find nothing
# beyond the packages' own overrides. Everything happens in a temporary folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/vz5-package.XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
major=${version%%.*}
arch=$(gcc -print-multiarch)

# The consumer's sources, copied out of the tree.
src=$work/src
mkdir -p "$src"
cp "$root"/tests/envlib/station/{station.c,station_posix.c,station_host.h} "$src/"
cp "$root"/tests/package/consumer/CMakeLists.txt "$src/"

# consumer <prefix> <name>: builds the program twice against the library under
# <prefix>, runs both on a fresh station and checks which library they load.
consumer() {
  local prefix=$1 out=$work/$2
  mkdir -p "$out"
  local pc_dir=$prefix/lib/$arch/pkgconfig
  [ "$(PKG_CONFIG_PATH=$pc_dir pkg-config --modversion dorlix)" = "$version" ] ||
    fail "$2: pkg-config does not give version $version"
  local libdir
  libdir=$(PKG_CONFIG_PATH=$pc_dir pkg-config --variable=libdir dorlix)
  # shellcheck disable=SC2046
  cc -Wall -Wextra -Werror -o "$out/station_pc" "$src/station.c" "$src/station_posix.c" \
    -DSTATION_LIBRARY='"libdorlix.so.1"' $(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags --libs dorlix) \
    -Wl,-rpath,"$libdir"
  cmake -S "$src" -B "$out/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="-Wall -Werror" >/dev/null
  cmake --build "$out/cmake" >/dev/null
  local p lib
  for p in "$out/station_pc" "$out/cmake/station"; do
    lib=$(ldd "$p" | awk '$1 == "libdorlix.so.'"$major"'" { print $3 }')
    case "$lib" in
      "$prefix"/*) ;;
      *) fail "$p loads libdorlix.so.$major from '$lib', not from $prefix" ;;
    esac
  done
  local station=$out/station-root
  mkdir -p "$station"
  local got
  got=$(cd "$station" && DORLIX_ROOT=$station DORLIX_NO_MESSAGE_BOX=1 DORLIX_POWER_DRYRUN=1 \
        "$out/station_pc" write "Lane 7")
  [ "$got" = ok ] || fail "$2: the pkg-config build printed '$got'"
  got=$(cd "$station" && DORLIX_ROOT=$station DORLIX_NO_MESSAGE_BOX=1 DORLIX_POWER_DRYRUN=1 \
        "$out/cmake/station" read)
  [ "$got" = "Lane 7" ] || fail "$2: the find_package build read '$got'"
  echo "ok   $2: built through pkg-config and find_package(Dorlix), saved and read back"
}

# ---- An installed copy: a prefix below DESTDIR ----
DESTDIR=$work/dest cmake --install "$build" --prefix /opt/vz5 >/dev/null
consumer "$work/dest/opt/vz5" installed
# The reference station program from its own CMake project and through pkg-config.
example=$root/examples/station
cmake -S "$example" -B "$work/example" -G Ninja -DCMAKE_PREFIX_PATH="$work/dest/opt/vz5" -DCMAKE_C_FLAGS=-Werror >/dev/null
cmake --build "$work/example" >/dev/null
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror -o "$work/example/station_pc" "$example"/{station,controller,frame,host,packets}.c \
  $(PKG_CONFIG_PATH=$work/dest/opt/vz5/lib/$arch/pkgconfig pkg-config --cflags --libs dorlix)
echo "ok   the reference station program built against the installed library (CMake, pkg-config)"

# ---- The Debian packages ----
rm -rf "$build/dist"
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
runtime=$build/dist/libdorlix${major}_${version}_$(dpkg --print-architecture).deb
dev=$build/dist/libdorlix-dev_${version}_$(dpkg --print-architecture).deb
tools=$build/dist/vz5-station-tools_${version}_$(dpkg --print-architecture).deb
for deb in "$runtime" "$dev" "$tools"; do
  [ -f "$deb" ] || fail "no package $(basename "$deb") in $build/dist"
done

# What goes where, as Debian splits a library: <package> <path> (a path
# ending in / is a folder with something in it).
lib=usr/lib/$arch
while read -r deb path; do
  files=$(dpkg-deb -c "${!deb}" | awk '{ print $6 }')
  case $path in
    */) grep -qF "./$path" <<<"$(grep -v "^\./$path\$" <<<"$files")" ;;
    *) grep -qxF "./$path" <<<"$files" ;;
  esac || fail "$(basename "${!deb}") lacks $path"
done <<TABLE
runtime $lib/libdorlix.so.$major
runtime $lib/libdorlix.so.$version
dev     $lib/libdorlix.so
dev     usr/include/dorlix.h
dev     $lib/pkgconfig/dorlix.pc
dev     $lib/cmake/Dorlix/DorlixConfig.cmake
dev     usr/share/doc/libdorlix-dev/dorlix-environment.md
tools   usr/bin/Corlan
tools   usr/bin/Corwatch
tools   usr/bin/dorlix
tools   usr/bin/corlan-host
tools   $lib/wireshark/plugins/vz5-station.lua
tools   usr/bin/corlan-check
tools   usr/share/doc/vz5-station-tools/plc-check.md
tools   usr/share/doc/vz5-station-tools/host-tool.png
tools   usr/share/doc/vz5-station-tools/board.md
tools   usr/share/doc/vz5-station-tools/examples/
TABLE
# No file in two packages: dpkg would refuse to install them side by side.
dup=$(for deb in "$runtime" "$dev" "$tools"; do dpkg-deb -c "$deb"; done | awk '$1 !~ /^d/ { print $6 }' | sort | uniq -d)
[ -z "$dup" ] || fail "files in more than one package: $dup"
# Dependencies: the library's from what it links, the others on the library.
dpkg-deb -f "$runtime" Depends | grep -q 'zlib1g' || fail "the runtime package does not depend on zlib"
dpkg-deb -f "$dev" Depends | grep -qx "libdorlix$major (= $version)" ||
  fail "the -dev package depends on '$(dpkg-deb -f "$dev" Depends)'"
dpkg-deb -f "$tools" Depends | grep -q "libdorlix$major (= $version)" || fail "the tools do not depend on the library"
dpkg-deb -f "$tools" Depends | grep -q "libiniparser" || fail "the tools do not depend on iniparser"
echo "ok   packages split and their dependencies declared"

unpacked=$work/unpacked
for deb in "$runtime" "$dev"; do dpkg-deb -x "$deb" "$unpacked"; done
consumer "$unpacked/usr" unpacked

# ---- The three packages installed by dpkg into a scratch root ----
# Unpacked only: dependencies are the host's, and the library's ldconfig call
# (its postinst) must not run against the real system.
scratch=$work/root
mkdir -p "$scratch/var/lib/dpkg/info" "$scratch/var/lib/dpkg/updates" "$scratch/var/lib/dpkg/triggers"
touch "$scratch/var/lib/dpkg/status" "$scratch/var/lib/dpkg/available"
dpkg --root="$scratch" --log="$work/dpkg.log" --force-not-root --force-depends --unpack "$runtime" "$dev" "$tools" \
  >"$work/dpkg.out" 2>&1 || { cat "$work/dpkg.out"; fail "dpkg could not install the packages into $scratch"; }
installed() { dpkg --root="$scratch" -L "$@" | while read -r f; do [ -f "$scratch$f" ] && echo "$f"; done; }

# Every program has its manual page, and every page reads cleanly in man:
# no groff complaint, a NAME line that whatis takes, found through MANPATH.
pages=$(installed "$(basename "${runtime%%_*}")" libdorlix-dev vz5-station-tools | grep '^/usr/share/man/')
for p in $(installed vz5-station-tools | grep '^/usr/bin/'); do
  grep -qx "/usr/share/man/man1/$(basename "$p").1.gz" <<<"$pages" || fail "no manual page for $p"
done
grep -qx /usr/share/man/man7/dorlix.7.gz <<<"$pages" || fail "no manual page dorlix(7) of the library"
for page in $pages; do
  file=$scratch$page
  name=$(basename "$page" .gz)
  section=${name##*.} name=${name%.*}
  warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 >/dev/null) || fail "man -l $page failed"
  [ -z "$warnings" ] || fail "man -l $page: $warnings"
  MANWIDTH=80 man -l "$file" 2>/dev/null | grep -q "^NAME" || fail "$page has no NAME section"
  lexgrog "$file" | grep -q ": \"$name - " || fail "$page: whatis reads '$(lexgrog "$file")'"
  found=$(MANPATH=$scratch/usr/share/man man -w "$section" "$name" 2>/dev/null) || true
  [ "$found" = "$file" ] || fail "man -w $section $name found '$found', not $file"
  if zcat "$file" | grep -nE '(^|[^/a-z])(scripts|build|tests)/|build-(arm|win)' >"$work/paths"; then
    fail "$page speaks of the source tree: $(cat "$work/paths")"
  fi
done
echo "ok   packages installed into a scratch root; man shows $(wc -w <<<"$pages") pages: $(for p in $pages; do b=$(basename "$p" .gz); printf '%s(%s) ' "${b%.*}" "${b##*.}"; done)"

# The installed Markdown pages speak of installed paths; what belongs to the
# repository stands under a heading "In the source tree".
for page in $(installed libdorlix-dev vz5-station-tools | grep '\.md$'); do
  awk '/^#+ / { level = index($0, " ") - 1; if (skip && level <= at) skip = 0
                if (tolower($0) ~ /^#+ in the source tree/) { skip = 1; at = level } }
       !skip && /(^|[^\/a-z.])(scripts|build|tests)\/|build-(arm|win)/ { print FILENAME ":" FNR ": " $0 }' \
    "$scratch$page" >>"$work/paths"
done
[ ! -s "$work/paths" ] || fail "installed pages speak of the source tree outside an 'In the source tree' section:
$(cat "$work/paths")"
echo "ok   installed pages speak of installed paths"

# Hardened programs and library (Debian bookworm's C library start files carry
# no x86 control-flow marks, so no program of this system can show them:
# hardening-check's check of those is left out).
for f in $(installed vz5-station-tools | grep '^/usr/bin/') $(installed "$(basename "${runtime%%_*}")" | grep '\.so\.'); do
  hardening-check --nocfprotection "$scratch$f" >"$work/hardening" 2>&1 || { cat "$work/hardening"; fail "hardening-check: $f"; }
  sed "s|$scratch||" "$work/hardening"
done
echo "ok   hardening-check passes on every installed program and the library"

# Errors, warnings, information and pedantic tags fail, but for those below,
# each with the reason it stays; what the packages override is shown.
remaining=(
)
lintian --pedantic --display-info --show-overrides "$runtime" "$dev" "$tools" 2>&1 | grep -v 'running with root privileges' |
  tee "$work/lintian" || true
tags=$(grep '^[EWIP]:' "$work/lintian" || true)
for tag in "${remaining[@]}"; do tags=$(grep -v -- "$tag" <<<"$tags" || true); done
[ -z "$tags" ] || fail "lintian found the tags above"
echo "ok   lintian --pedantic: nothing beyond the overrides${remaining:+ and the tags this script explains}"
