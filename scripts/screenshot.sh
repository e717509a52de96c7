#!/usr/bin/env bash
# Takes the README's picture of the main window: kelview on the built-in
# simulated sensor in a virtual X server (Xvfb), after a minute of readings.
# Usage: scripts/screenshot.sh [OUT.png] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-docs/main-window.png}"
seconds="${2:-60}"
bash scripts/setup-debian.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target kelview Kel kel_screen_grab >&2
work="$(mktemp -d)"
trap 'kill "$viewer" "$xserver" 2>/dev/null || true; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xserver=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME"
printf '[General]\nHideStartupDialog=1\n' >"$XDG_CONFIG_HOME/KelView.conf"
build/bin/kelview --simulate &
viewer=$!
echo "kelview is running on $DISPLAY; taking the picture in $seconds s" >&2
sleep "$seconds"
mkdir -p "$(dirname "$out")"
build/tests/kel_screen_grab "$out"
echo "wrote $out" >&2
