#!/usr/bin/env bash
# Builds the project optimised and runs every benchmark under bench/.
# Extra arguments go to each benchmark program (for example
# --benchmark_filter=Format).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${BUILD_DIR:-build-bench}"
BUILD_DIR="$build_dir" BUILD_TYPE=Release scripts/build.sh -DZK_BENCH=ON

# The GL benchmarks need a display: without one, a virtual X server with
# Mesa's software renderer stands in, as in the tests.
run=()
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
  export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER="${GALLIUM_DRIVER:-llvmpipe}" LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
  run=(xvfb-run -a -s "-screen 0 1280x1024x24")
fi

for b in "$build_dir"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "${run[@]}" "$b" "$@"
done
