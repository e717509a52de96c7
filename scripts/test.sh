#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test twice: as the machine is set up, and again in a time zone far
# from UTC (Pacific/Chatham: +12:45, +13:45 with daylight saving) under a
# locale that writes numbers with a decimal comma (de_DE.UTF-8), so that time
# zone and locale faults cannot hide on a UTC, C-locale machine. Then it
# builds the Debian packages and checks them with lintian. Every step always
# runs; the script fails when any did.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKEL_SANITIZE=ON >/dev/null
cmake --build build/asan
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
echo "== tests as the machine is set up (TZ=${TZ:-unset}, LC_ALL=${LC_ALL:-unset})"
ctest --test-dir build/asan --output-on-failure -j2 --timeout 300 || status=1
echo "== tests again under TZ=Pacific/Chatham LC_ALL=de_DE.UTF-8"
TZ=Pacific/Chatham LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8 \
  ctest --test-dir build/asan --output-on-failure -j2 --timeout 300 || status=1
echo "== the Debian packages, built in Release and checked with lintian"
bash scripts/package-check.sh || status=1
exit $status
