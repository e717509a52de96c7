#!/usr/bin/env bash
# Builds the programs into build/bin and runs the main job on the built-in
# simulated sensor: the command-line host monitoring it (Ctrl+C ends it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target kelcli kelsim_app Kel
exec build/bin/kelcli --simulate monitor "$@"
