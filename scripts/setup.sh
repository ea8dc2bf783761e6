#!/usr/bin/env bash
# Installs the Debian packages the build and its tests need, when any is
# missing (unicode-data: the Unihan readings the pinyin table is checked against;
# zip, unzip, pugixml, the libjpeg-turbo programs and library: the peers of the
# archive, XML and JPEG tests and benchmarks; unixodbc-dev and odbcinst: the ODBC
# installer the library registers data sources through, and its command;
# clang with its runtime libraries: the fuzz targets, built with libFuzzer;
# libjs-chart.js: the charting library built into corlan-host's page;
# file and lintian: the Debian packages' dependencies and their check;
# cpp-httplib, nlohmann-json and chromium: the host tool corlan-host, its web
# page and the headless browser that tests the page; tshark and lua5.4: the
# Wireshark dissectors' tests, in tshark and under a stock Lua 5.4;
# python3-jsonschema: the SARIF report of corlan-check checked against the
# standard's schema; pandoc: the manual pages, made from docs/ at build time;
# man-db and devscripts: the packages' test reads those pages with man and
# checks the programs with hardening-check).
set -euo pipefail
source "$(dirname "$0")/packages.sh"
packages=(build-essential cmake ninja-build pkg-config libiniparser-dev zlib1g-dev libminizip-dev libjs-chart.js
          libgtest-dev libgmock-dev googletest libbenchmark-dev iproute2 unicode-data python3 zip unzip libpugixml-dev libjpeg-turbo-progs
          libjpeg62-turbo-dev
          unixodbc-dev odbcinst clang libclang-rt-14-dev file lintian
          libcpp-httplib-dev nlohmann-json3-dev chromium tshark lua5.4 python3-jsonschema pandoc man-db devscripts
          ${VZ5_EXTRA_PACKAGES:-})
mapfile -t missing < <(missing_packages "${packages[@]}")
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  install_packages "${missing[@]}"
fi
