#!/usr/bin/env bash
# Builds the project optimised and runs every benchmark under bench/.
# Extra arguments go to each benchmark program (for example
# --benchmark_filter=Format).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${BUILD_DIR:-build-bench}"
BUILD_DIR="$build_dir" BUILD_TYPE=Release scripts/build.sh -DZK_BENCH=ON

for b in "$build_dir"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
