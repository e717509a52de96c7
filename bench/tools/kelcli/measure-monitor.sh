#!/usr/bin/env bash
# The footprint of one kelcli watching eight sensors that read once a second
# each, logging every reading into day files: CPU as % of one core and
# resident memory (peak and average), sampled from /proc once a second.
#
# Two set-ups, one after the other:
#   ports      kelcli --port x8 against eight kelsim --interval 1 processes:
#              kelcli's own cost at one reading per second and sensor
#   simulate   kelcli --simulate=8: the sensors' threads inside kelcli too
#              (the built-in sensor reads every 2 s)
# Usage: bench/tools/kelcli/measure-monitor.sh [SECONDS] [BUILD_DIR]
#   SECONDS    how long each set-up is measured (default 300), after 5 s to settle
#   BUILD_DIR  where bin/kelcli and bin/kelsim are (default build, the RelWithDebInfo tree of scripts/demo.sh;
#              build it with -DCMAKE_BUILD_TYPE=Release or RelWithDebInfo)
# Extra options for kelcli in KELCLI_EXTRA. With PUBLISH=1 the script starts
# its own Mosquitto on 127.0.0.1 and a free port, kelcli publishes every
# reading to it, and a subscriber counts what arrived.
set -euo pipefail
cd "$(dirname "$0")/../../.."
seconds="${1:-300}"
build="${2:-build}"
kelcli="$build/bin/kelcli"
kelsim="$build/bin/kelsim"
for p in "$kelcli" "$kelsim"; do
    [ -x "$p" ] || { echo "no $p: build the release tree first (ninja kelcli kelsim)" >&2; exit 1; }
done
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

if [ "${PUBLISH:-0}" = 1 ]; then
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    { echo "listener $port 127.0.0.1"; echo "allow_anonymous true"; echo "persistence false"
      if [ "$(id -u)" = 0 ]; then echo "user root"; fi; } >"$work/broker.conf"
    mosquitto -c "$work/broker.conf" >"$work/broker.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do mosquitto_pub -h 127.0.0.1 -p "$port" -t probe -m x 2>/dev/null && break; sleep 0.1; done
    mosquitto_sub -h 127.0.0.1 -p "$port" -t 'bench/+/optode/+/data' -q 1 >"$work/published" &
    pids+=($!)
    KELCLI_EXTRA="${KELCLI_EXTRA:-} --mqtt mqtt://127.0.0.1:$port/bench"
fi

ticks=$(getconf CLK_TCK)
cpuTicks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rssKb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }

# measure NAME PID: CPU and memory of PID over $seconds.
measure() {
    local name=$1 pid=$2
    sleep 5  # contact and the first readings
    local c0 t0 sum=0 n=0 peak=0 rss
    c0=$(cpuTicks "$pid"); t0=$(date +%s%N)
    for _ in $(seq "$seconds"); do
        sleep 1
        kill -0 "$pid" 2>/dev/null || { echo "$name: kelcli ended early" >&2; return 1; }
        rss=$(rssKb "$pid"); sum=$((sum + rss)); n=$((n + 1))
        [ "$rss" -gt "$peak" ] && peak=$rss
    done
    local c1 t1
    c1=$(cpuTicks "$pid"); t1=$(date +%s%N)
    local records published=""
    records=$(cat "$work/$name"/*.kel 2>/dev/null | wc -l)
    if [ -f "$work/published" ]; then published="  $(wc -l <"$work/published") published in all so far"; fi
    awk -v name="$name" -v c="$((c1 - c0))" -v hz="$ticks" -v ns="$((t1 - t0))" -v peak="$peak" \
        -v avg="$((sum / n))" -v hwm="$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")" -v rec="$records" -v pub="$published" \
        'BEGIN { printf "%-9s %5.0f s  CPU %.2f %% of one core  RSS avg %.1f MB, peak %.1f MB (VmHWM %.1f MB)  %d log records%s\n",
                 name, ns / 1e9, 100 * (c / hz) / (ns / 1e9), avg / 1024, peak / 1024, hwm / 1024, rec, pub }'
}

# ports: eight separate simulated sensors at one reading per second.
mkdir -p "$work/ports"
args=()
for i in $(seq 8); do
    "$kelsim" --interval 1 --serial "$((500 + i))" >"$work/sim$i" 2>/dev/null &
    pids+=($!)
    for _ in $(seq 50); do [ -s "$work/sim$i" ] && break; sleep 0.1; done
    args+=(--port "$(head -n1 "$work/sim$i")")
done
# shellcheck disable=SC2086
"$kelcli" "${args[@]}" monitor --log-dir "$work/ports" ${KELCLI_EXTRA:-} >/dev/null 2>"$work/ports.err" &
pids+=($!)
measure ports "${pids[-1]}"
kill "${pids[-1]}"

mkdir -p "$work/simulate"
# shellcheck disable=SC2086
"$kelcli" --simulate=8 monitor --log-dir "$work/simulate" ${KELCLI_EXTRA:-} >/dev/null 2>"$work/simulate.err" &
pids+=($!)
measure simulate "${pids[-1]}"
for f in "$work"/*.err; do
    [ -s "$f" ] && { echo "stderr of $(basename "$f" .err):"; head -n 5 "$f"; }
done
exit 0
