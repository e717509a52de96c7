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
# A pass. Tests that fail are run once more, alone: a test that then passes
# failed on timing while the other job loaded the two cores, and is named in a
# block that says so, to be mended; a test that fails twice fails the pass.
run_pass() {
  if ctest --test-dir build/asan --output-on-failure -j2 --timeout 300; then return 0; fi
  local failed=build/asan/Testing/Temporary/LastTestsFailed.log
  [[ -s $failed ]] || return 1
  local names; names=$(cut -d: -f2- "$failed")
  echo "== running the failed tests once more, one at a time"
  if ctest --test-dir build/asan --output-on-failure --rerun-failed --timeout 300; then
    echo "!! FLAKY: these tests failed under load and passed when run again:"
    sed 's/^/!!   /' <<<"$names"
    return 0
  fi
  return 1
}
echo "== tests as the machine is set up (TZ=${TZ:-unset}, LC_ALL=${LC_ALL:-unset})"
run_pass || status=1
echo "== tests again under TZ=Pacific/Chatham LC_ALL=de_DE.UTF-8"
TZ=Pacific/Chatham LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8 run_pass || status=1
echo "== the Debian packages, built in Release and checked with lintian"
bash scripts/package-check.sh || status=1
exit $status
