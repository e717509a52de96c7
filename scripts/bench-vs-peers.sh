#!/usr/bin/env bash
# The chart's repaint against the best Qt plotting library, measured side by
# side in one run on this machine.
#
# Builds Release (build/rel), then runs, in turn and ROUNDS times (default 2),
# the chart benchmark (Repaint/N of bench/viewer/chart, 1200 x 600, 3 curves,
# full repaint into a QImage) and the peer scene (QCustomPlot, Qwt and plain
# QPainter drawing the same chart; shared/bench/peer-chart, built and run by
# its own run.sh, which installs the Debian packages it needs). Both report
# the median wall time of single repaints. Prints the raw figures of every
# round and then the table of ours / QCustomPlot adaptive (Qt 6) over the
# medians of all rounds.
#
# The peer scene knows the window lengths 61 .. 86401; it runs from a copy
# with 345601 added and a build folder of its own, the scene unchanged.
#
#   ROUNDS=2           rounds of both benchmarks
#   BENCH_SECONDS=0.5  the peer's time budget per measurement
#   PEER_CHART_DIR     the peer scene (default ../shared/bench/peer-chart beside
#                      the repository)
#   KEEP=dir           keep the raw outputs there
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$(pwd)"
rounds="${ROUNDS:-2}"
export BENCH_SECONDS="${BENCH_SECONDS:-0.5}"

peer="${PEER_CHART_DIR:-}"
if [ -z "$peer" ]; then
  d="$repo/../shared/bench/peer-chart"
  [ -x "$d/run.sh" ] && peer="$d"
fi
[ -n "$peer" ] && [ -x "$peer/run.sh" ] || { echo "peer scene not found (set PEER_CHART_DIR)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
out="${KEEP:-$work/out}"
mkdir -p "$out"

echo "== building the chart benchmark (Release, build/rel)" >&2
cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEL_BUILD_TESTS=OFF >"$work/configure.log" ||
  { cat "$work/configure.log" >&2; exit 1; }
cmake --build build/rel -j2 --target chart_bench >"$work/build.log" || { tail -30 "$work/build.log" >&2; exit 1; }

# The peer scene from a copy: one more window length, its own build folder.
cp -r "$peer/." "$work/peer"
chmod -R u+w "$work/peer"
grep -q '{86401, 1}};' "$work/peer/bench.cpp" ||
  { echo "peer scene: list of window lengths not found in bench.cpp" >&2; exit 1; }
sed -i 's/{86401, 1}};/{86401, 1}, {345601, 1}};/' "$work/peer/bench.cpp"
sed -i "s|^build=.*|build=\"$work/peer-build\"|" "$work/peer/run.sh"

export QT_QPA_PLATFORM=offscreen
for r in $(seq "$rounds"); do
  echo "== round $r: chart ($(uptime | sed 's/.*load average/load average/'))" >&2
  build/rel/bin/chart_bench --benchmark_filter='^Repaint/' --benchmark_format=csv \
    --benchmark_min_time="${BENCH_SECONDS}" 2>/dev/null >"$out/ours-$r.csv"
  echo "== round $r: peer scene ($(uptime | sed 's/.*load average/load average/'))" >&2
  "$work/peer/run.sh" >"$out/peer-$r.txt" 2>"$out/peer-$r.err" || { cat "$out/peer-$r.err" >&2; exit 1; }
done

echo "# $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(uptime | sed 's/.*load average/load average/')"
echo "# $(grep -h '^# qt6' "$out/peer-1.txt" | head -1 | sed 's/^# //')"
echo
# Per round: our median_us column of Repaint/N, and the peer's repaint_us of
# qcp-adaptive on Qt 6. Then the table over the medians of all rounds.
awk -v rounds="$rounds" '
  FILENAME ~ /ours-/ && /^"Repaint\// {
    k = split($0, f, ","); name = f[1]; gsub(/"|Repaint\//, "", name)
    n = name + 0; ours[n] = ours[n] " " sprintf("%.0f", f[k]); seen[n] = 1
  }
  FILENAME ~ /peer-/ && $1 == "qcp-adaptive" && $2 ~ /^qt6/ {
    n = substr($3, 3) + 0
    for (i = 1; i <= NF; i++) if ($i == "repaint_us") peer[n] = peer[n] " " $(i + 1)
    seen[n] = 1
  }
  function median(list,    a, k, i, j, t) {
    k = split(list, a, " ")
    for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
    if (k == 0) return ""
    return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
  }
  END {
    count = 0
    for (n in seen) order[++count] = n + 0
    for (i = 1; i <= count; i++) for (j = i + 1; j <= count; j++) if (order[j] < order[i]) { t = order[i]; order[i] = order[j]; order[j] = t }
    printf "| repaint, median of single repaints (us) |"
    for (i = 1; i <= count; i++) printf " %d |", order[i]
    printf "\n|---|"; for (i = 1; i <= count; i++) printf "---|"; printf "\n"
    printf "| ours, each round |"
    for (i = 1; i <= count; i++) { s = ours[order[i]]; gsub(/^ /, "", s); gsub(/ /, " / ", s); printf " %s |", s }
    printf "\n| QCustomPlot adaptive (Qt 6), each round |"
    for (i = 1; i <= count; i++) { s = peer[order[i]]; gsub(/^ /, "", s); gsub(/ /, " / ", s); printf " %s |", s }
    printf "\n| **ours / QCustomPlot adaptive** |"
    for (i = 1; i <= count; i++) {
      o = median(ours[order[i]]); p = median(peer[order[i]])
      if (o == "" || p == "" || p + 0 == 0) printf " - |"; else printf " **%.2f** |", o / p
    }
    printf "\n"
  }' "$out"/ours-*.csv "$out"/peer-*.txt
echo
echo "# peer scene, last round (all peers, repaint and append+repaint):"
grep -h '^SUMMARY' "$out/peer-$rounds.txt" || true
