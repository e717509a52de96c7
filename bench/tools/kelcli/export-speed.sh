#!/usr/bin/env bash
# How fast `kelcli export` turns a long log into CSV and NetCDF: a log of
# 1,000,000 records (one a second, a few pauses; kelcli-plot's make-log.py
# writes it), exported plain and compensated for sea water (--salinity 35
# --pressure 200), the fastest of three runs each. Prints the wall time, the
# peak resident memory, the records per second (whole run, and after the
# start-up measured on a log of one record), the CPU time (user + system; on a
# busy machine the wall time says more of the others) and each file's size
# against the .kel's.
# Usage: bench/tools/kelcli/export-speed.sh [BUILD_DIR] [RECORDS]   (default: build, 1000000)
set -euo pipefail
cd "$(dirname "$0")/../../.."
kelcli="${1:-build}/bin/kelcli"
n="${2:-1000000}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

run() {  # log out args... -> "seconds kilobytes cpu-seconds", the fastest of three runs
  local log="$1" out="$2" best="" kb=0 cpu=""
  shift 2
  for _ in 1 2 3; do
    /usr/bin/time -f "%e %M %U %S" -o "$work/time" "$kelcli" export "$log" -o "$out" "$@" 2>"$work/err" \
      || { cat "$work/err"; exit 1; }
    read -r s k u y <"$work/time"
    if [ -z "$best" ] || awk -v a="$s" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$s; fi
    c=$(awk -v u="$u" -v y="$y" 'BEGIN { print u + y }')
    if [ -z "$cpu" ] || awk -v a="$c" -v b="$cpu" 'BEGIN { exit !(a < b) }'; then cpu=$c; fi
    [ "$k" -gt "$kb" ] && kb=$k
  done
  echo "$best $kb $cpu"
}

python3 bench/tools/kelcli-plot/make-log.py 1 "$work/one.kel"
python3 bench/tools/kelcli-plot/make-log.py "$n" "$work/log.kel"
kel=$(stat -c %s "$work/log.kel")
printf "log: %d records, %.1f MB\n" "$n" "$(awk -v b="$kel" 'BEGIN { print b / 1e6 }')"
for what in "csv" "csv --salinity 35 --pressure 200" "netcdf" "netcdf --salinity 35 --pressure 200"; do
  set -- $what
  format=$1; shift
  ext=$([ "$format" = netcdf ] && echo nc || echo csv)
  read -r s0 _ _ < <(run "$work/one.kel" "$work/one.$ext" --format "$format" "$@")
  read -r s kb cpu < <(run "$work/log.kel" "$work/out.$ext" --format "$format" "$@")
  size=$(stat -c %s "$work/out.$ext")
  awk -v what="$what" -v n="$n" -v s="$s" -v s0="$s0" -v kb="$kb" -v cpu="$cpu" -v size="$size" -v kel="$kel" 'BEGIN {
    printf "%-36s %5.2f s %5.2f M records/s (%5.2f after %.2f s start-up; CPU %.2f s)  peak RSS %5.1f MB  file %5.1f MB = %4.1f %% of the .kel\n",
           what, s, n / s / 1e6, (s > s0 ? n / (s - s0) / 1e6 : 0), s0, cpu, kb / 1024, size / 1e6, 100 * size / kel }'
done
