#!/usr/bin/env bash
# Installs what is missing, builds and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${ZK_SKIP_DEPS:-0}" != "1" ]; then
  scripts/install-deps.sh
fi
scripts/build.sh

echo "The game and the framework's demo program are not built yet."
echo "Built so far: the framework base (threads, locks, console, assertions,"
echo "formatting, profiler storage) and the engine's math types; run"
echo "scripts/test.sh to exercise them."
