#!/usr/bin/env bash
# Builds the programs into build/bin and starts the viewer on the built-in
# simulated sensor. Without a display it says so and runs the headless
# monitor on the simulated sensor instead (Ctrl+C ends it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
echo "building kelview, kelcli and the control module (about two minutes the first time)..." >&2
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target kelview kelcli kelsim_app Kel >&2
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "starting build/bin/kelview --simulate: the viewer on the built-in simulated sensor (close its window to end)" >&2
  exec build/bin/kelview --simulate
fi
echo "no display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the viewer cannot open its window." >&2
echo "running the headless monitor on the built-in simulated sensor instead: build/bin/kelcli --simulate monitor (Ctrl+C ends it)" >&2
exec build/bin/kelcli --simulate monitor "$@"
