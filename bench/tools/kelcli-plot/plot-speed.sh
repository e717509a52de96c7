#!/usr/bin/env bash
# How fast `kelcli-plot` reads a long log: logs of 100,000 and 1,000,000
# records (one a second, a few pauses; make-log.py writes them) drawn with the
# defaults, three runs each. Prints the wall time, the peak resident memory
# (/usr/bin/time) and the records per second after the start-up, which is
# measured on a log of one record (starting Qt and writing the picture).
# Usage: bench/tools/kelcli-plot/plot-speed.sh [BUILD_DIR]   (default build: the tree scripts/demo.sh makes)
set -euo pipefail
cd "$(dirname "$0")/../../.."
plot="${1:-build}/bin/kelcli-plot"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

run() {  # log -> "seconds kilobytes", the fastest of three runs
  local best="" kb=0
  for _ in 1 2 3; do
    /usr/bin/time -f "%e %M" -o "$work/time" "$plot" "$1" --out "$work/out.png" >/dev/null 2>"$work/err" \
      || { cat "$work/err"; exit 1; }
    read -r s k <"$work/time"
    if [ -z "$best" ] || awk -v a="$s" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$s; fi
    [ "$k" -gt "$kb" ] && kb=$k
  done
  echo "$best $kb"
}

python3 bench/tools/kelcli-plot/make-log.py 1 "$work/one.kel"
read -r start startKb < <(run "$work/one.kel")
printf "%-16s %8s s  peak RSS %6.1f MB\n" "1 record" "$start" "$(awk -v k="$startKb" 'BEGIN { print k / 1024 }')"
for n in 100000 1000000; do
  python3 bench/tools/kelcli-plot/make-log.py "$n" "$work/log.kel"
  read -r s kb < <(run "$work/log.kel")
  awk -v n="$n" -v s="$s" -v s0="$start" -v kb="$kb" -v mb="$(stat -c %s "$work/log.kel")" 'BEGIN {
    printf "%-16s %8s s  peak RSS %6.1f MB  (log %.0f MB)  %.2f M records/s after start-up\n",
           n " records", s, kb / 1024, mb / 1e6, (s > s0 ? n / (s - s0) / 1e6 : 0) }'
done
