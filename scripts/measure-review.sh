#!/usr/bin/env bash
# Measures the review of a recording on logs of one reading a second that it
# writes itself (default: a month and a year, 30 and 365 days), in the page
# cache: the first picture, reading the whole log, repaints from the whole log
# down to single readings, resident memory; beside them the anchors `wc -l`
# and `kelcli plot --all` on the same file; then the real program under Xvfb
# opening the log from its command line (its resident memory once read).
# Usage: scripts/measure-review.sh [DAYS...]    (a year needs 3 GB of disk in $TMPDIR)
set -euo pipefail
cd "$(dirname "$0")/.."
targets="review_bench make_review_log kelcli kelcli-plot kelview Kel kel_screen_grab"
viewer=""
. scripts/xvfb-session.sh
trap 'kill "$viewer" 2>/dev/null || true; xvfb_session_end' EXIT

status_kb() {  # status_kb PID FIELD: a memory figure of a running process, kB
  awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0
}

[ $# -gt 0 ] || set -- 30 365
for d in "$@"; do
  {
    log="$work/$d-days.kel"
    echo "== $d days of readings, one a second" >&2
    build/bin/make_review_log "$log" "$d"
    bytes=$(stat -c %s "$log")
    cat "$log" >/dev/null  # into the page cache
    printf 'log: %s records, %s MB\n' "$(wc -l <"$log")" "$((bytes / 1000000))"

    /usr/bin/time -f 'wc -l: %e s, peak %M kB' wc -l "$log" 2>&1 >/dev/null
    /usr/bin/time -f 'kelcli plot --all: %e s, peak %M kB' \
      build/bin/kelcli plot "$log" --all --out "$work/plot.png" 2>&1 >/dev/null | grep '^kelcli plot' || true

    KEL_REVIEW_LOG="$log" build/bin/review_bench \
      --benchmark_filter='FirstPicture|IndexWhole|Repaint/' --benchmark_min_time=0.2 2>/dev/null |
      grep -E '^(FirstPicture|IndexWhole|Repaint)'

    # The real program: started on the log, left to read it, looked at.
    build/bin/kelview "$log" &
    viewer=$!
    sleep 2
    shown_kb=$(status_kb "$viewer" VmRSS)
    wait_s=$(( bytes / 200000000 + 5 ))  # well beyond the time to read it
    sleep "$wait_s"
    build/tests/kel_screen_grab "$work/review-$d.png" || true
    printf 'kelview %s: resident %s MB 2 s after start, %s MB after %s s, peak %s MB\n' \
      "$(basename "$log")" "$((shown_kb / 1024))" "$(( $(status_kb "$viewer" VmRSS) / 1024 ))" \
      "$((wait_s + 2))" "$(( $(status_kb "$viewer" VmHWM) / 1024 ))"
    kill "$viewer" 2>/dev/null || echo "kelview ended before it was stopped" >&2
    wait "$viewer" 2>/dev/null || true
    viewer=""
    [ -n "${KEEP_SCREENSHOT:-}" ] && cp "$work/review-$d.png" "$KEEP_SCREENSHOT-$d.png"
    rm -f "$log"
  }
done
