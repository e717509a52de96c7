#!/usr/bin/env bash
# Takes the README's picture of the main window: kelview on the built-in
# simulated sensor in a virtual X server (Xvfb), after a minute of readings.
# Usage: scripts/screenshot.sh [OUT.png] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-docs/main-window.png}"
seconds="${2:-60}"
targets="kelview Kel kel_screen_grab"
viewer=""
. scripts/xvfb-session.sh
trap 'kill "$viewer" 2>/dev/null || true; xvfb_session_end' EXIT
build/bin/kelview --simulate &
viewer=$!
echo "kelview is running on $DISPLAY; taking the picture in $seconds s" >&2
sleep "$seconds"
mkdir -p "$(dirname "$out")"
build/tests/kel_screen_grab "$out"
echo "wrote $out" >&2
