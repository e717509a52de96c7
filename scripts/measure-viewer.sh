#!/usr/bin/env bash
# Measures the viewer as it runs for a user: the time from start to its
# window showing painted curves (contact with the sensor included), then its
# CPU use and resident memory over a minute with the sensor reading once a
# second. Runs in a virtual X server (Xvfb) against kelsim.
# Usage: scripts/measure-viewer.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
targets="kelview Kel kelsim_app kel_screen_grab"
viewer=""
sim=""
. scripts/xvfb-session.sh
trap 'kill "$viewer" "$sim" 2>/dev/null || true; xvfb_session_end' EXIT

build/bin/kelsim --interval 1 >"$work/sim" &
sim=$!
for _ in $(seq 50); do [ -s "$work/sim" ] && break; sleep 0.1; done
device="$(head -n1 "$work/sim")"

start=$(date +%s%N)
build/bin/kelview --port "$device" &
viewer=$!
xdotool search --sync --onlyvisible --name "Optode Oxygen Support Software" >/dev/null
mapped=$(date +%s%N)
echo "start to window shown: $(( (mapped - start) / 1000000 )) ms (contact with the sensor included)"

sleep 5  # the first readings and the layout settle
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$viewer/stat"; }
c0=$(cpu); t0=$(date +%s%N)
sleep "$seconds"
c1=$(cpu); t1=$(date +%s%N)
awk -v c="$((c1 - c0))" -v hz="$ticks" -v ns="$((t1 - t0))" \
  'BEGIN { printf "CPU over %.0f s at 1 reading/s: %.2f %% of one core\n", ns / 1e9, 100 * (c / hz) / (ns / 1e9) }'
grep -E 'VmRSS|VmHWM' "/proc/$viewer/status" | awk '{printf "%s %.1f MB\n", $1, $2 / 1024}'
