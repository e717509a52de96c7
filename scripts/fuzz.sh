#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (build/fuzz) and runs each in turn,
# one job, at the lowest priority, from a copy of its seed corpus.
#   scripts/fuzz.sh [--runs N | --seconds S] [--max-len BYTES] [harness...]
# Harnesses: line_framer measurement reply_split log_record (default: all).
# Not part of CI. Findings (crash-*, leak-*, timeout-*) land in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."

limit=(-runs=10000000)
extra=()
names=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) limit=(-runs="$2"); shift 2 ;;
    --seconds) limit=(-max_total_time="$2"); shift 2 ;;
    --max-len) extra=(-max_len="$2"); shift 2 ;;
    -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
    *) names+=("$1"); shift ;;
  esac
done
[[ ${#names[@]} -gt 0 ]] || names=(line_framer measurement reply_split log_record)

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKEL_FUZZ=ON -DKEL_BUILD_TESTS=OFF -DKEL_BUILD_BENCH=OFF >/dev/null
cmake --build build/fuzz -j2 --target $(printf 'fuzz_%s ' "${names[@]}")

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p build/fuzz/findings
for name in "${names[@]}"; do
  work="build/fuzz/corpus/$name"
  mkdir -p "$work"
  cp -n tests/fuzz/corpus/"$name"/* "$work"/ 2>/dev/null || true
  echo "== fuzz_$name ${limit[*]} ${extra[*]}"
  nice -n 19 build/fuzz/bin/fuzz_"$name" "${limit[@]}" "${extra[@]}" -print_final_stats=1 \
    -artifact_prefix=build/fuzz/findings/"$name"- "$work" 2>&1 | tee build/fuzz/"$name".log | grep -E "^(#[0-9]+\s+DONE|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY|Done)" || true
done
