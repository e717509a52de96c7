#!/usr/bin/env bash
# Counts how often the idle programs wake up: `kelcli --simulate monitor`
# (the built-in simulated sensor read by kelcli, one process) and `kelsim`
# alone with no client on its device, each with the sensor sampling every 2 s.
# A wake-up is a context switch of any of the process's threads: the
# voluntary ones (a thread blocked and was woken: a timer ran out or data
# came) and the involuntary ones (the thread was preempted, which another
# busy program on the machine adds), summed over /proc/PID/task/*/status
# at the start and the end of the measured time.
# Usage: scripts/measure-wakeups.sh [SECONDS] [BUILD_DIR]   (default 30, build: the tree scripts/demo.sh makes)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
bin="${2:-build}/bin"
work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# voluntary involuntary, summed over the threads of $1
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '
    /^voluntary_ctxt_switches/ { v += $2 }
    /^nonvoluntary_ctxt_switches/ { n += $2 }
    END { print v + 0, n + 0 }'
}

# "TID voluntary" for each thread of $1
per_thread() {
  for t in /proc/"$1"/task/*; do
    echo "${t##*/} $(awk '/^voluntary_ctxt_switches/ { print $2 }' "$t/status" 2>/dev/null)"
  done
}

measure() {  # name pid
  local name="$1" pid="$2" v0 n0 v1 n1 t0 t1 threads
  sleep 3  # start-up and contact settle first
  read -r v0 n0 < <(switches "$pid")
  per_thread "$pid" >"$work/threads0"
  t0=$(date +%s%N)
  sleep "$seconds"
  read -r v1 n1 < <(switches "$pid")
  per_thread "$pid" >"$work/threads1"
  t1=$(date +%s%N)
  threads=$(ls /proc/"$pid"/task | wc -l)
  awk -v name="$name" -v v="$((v1 - v0))" -v n="$((n1 - n0))" -v ns="$((t1 - t0))" -v th="$threads" \
    'BEGIN { s = ns / 1e9; printf "%-28s %2d thread(s)  %.2f wake-ups/s (voluntary %.2f, involuntary %.2f) over %.0f s\n",
             name, th, (v + n) / s, v / s, n / s, s }'
  # Each thread's voluntary wake-ups: one a reading is the least a thread
  # that takes part in a reading can do.
  join "$work/threads0" "$work/threads1" | awk -v ns="$((t1 - t0))" \
    '{ printf "  thread %s: %.2f voluntary/s\n", $1, ($3 - $2) / (ns / 1e9) }'
}

# kelcli reads the built-in sensor; its output (one reading every 2 s) is kept.
"$bin/kelcli" --simulate --format text monitor >"$work/kelcli.out" 2>"$work/kelcli.err" &
pids+=($!)
measure "kelcli --simulate monitor" "${pids[-1]}"
kill "${pids[-1]}"
wait "${pids[-1]}" 2>/dev/null || true
readings=$(grep -c . "$work/kelcli.out" || true)
echo "  ($readings line(s) of readings printed)"

# kelsim alone: no client holds its device; its standard input stays open
# (a pipe nobody writes to), as when it runs in a terminal.
mkfifo "$work/stdin"
exec 3<>"$work/stdin"
"$bin/kelsim" --interval 2 <&3 >"$work/kelsim.out" 2>"$work/kelsim.err" &
pids+=($!)
measure "kelsim, no client" "${pids[-1]}"

# kelsim with a client that holds the device open and reads it.
device="$(head -n1 "$work/kelsim.out")"
cat "$device" >"$work/client.out" 2>/dev/null &
pids+=($!)
measure "kelsim, a client reading" "${pids[-2]}"
echo "  ($(grep -c MEASUREMENT "$work/client.out" || true) measurement line(s) reached the client)"
