#!/usr/bin/env bash
# Builds the project optimised and runs every benchmark program under bench/,
# one per library (bench_zkf, bench_tessel, bench_swfcore, ...; the list is
# bench/CMakeLists.txt's). Extra arguments go to each program (for example
# --benchmark_filter=Format: a program with no benchmark of that name says
# so and runs none).
# --report runs instead the pairs of bench/pairs.txt, ours beside its peer in
# one process run each, and prints one table of times and ratios; the same rows
# go to <build>/report.csv. BENCH_REPETITIONS=N reports the median of N runs.
# The frame figures of bench/frames.txt (median and 99th percentile of 600
# frames at 1136 x 640, LP_NUM_THREADS=2) follow as a second table, and go to
# <build>/report-frames.csv.
set -euo pipefail
cd "$(dirname "$0")/.."

report=0
if [ "${1:-}" = "--report" ]; then
  report=1
  shift
fi

build_dir="${BUILD_DIR:-build-bench}"
BUILD_DIR="$build_dir" BUILD_TYPE=Release scripts/build.sh -DZK_BENCH=ON

# The GL benchmarks need a display: without one, a virtual X server with
# Mesa's software renderer stands in, as in the tests. Each run opens its
# window and closes it again, so the server is the tests' private one, which
# does not reset (and refuse the next window) when its last client leaves.
run=()
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null 2>&1; then
  export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER="${GALLIUM_DRIVER:-llvmpipe}" LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
  run=(testing/with-display.sh)
fi

if [ "$report" = 1 ]; then
  exec python3 scripts/bench-report.py "$build_dir" bench/pairs.txt --csv "$build_dir/report.csv" \
    --repetitions "${BENCH_REPETITIONS:-1}" --runner "${run[@]}"
fi

# Only the programs this build makes: the folder may still hold older ones.
while read -r name; do
  b="$build_dir/bench/$name"
  [ -x "$b" ] || continue
  echo "== $name"
  "${run[@]}" "$b" "$@"
done <"$build_dir/bench/programs.txt"
