#!/usr/bin/env bash
# Installs what is missing, builds and starts the program. Arguments go to
# the program (for example -iPad, -posx 100 -posy 50, -frames 600).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${ZK_SKIP_DEPS:-0}" != "1" ]; then
  scripts/install-deps.sh
fi
scripts/build.sh

build_dir="${BUILD_DIR:-build}"
program="$build_dir/samples/demo/zkf_demo"

# The sample content: resources come from their JSON descriptions through the
# content pipeline's own writer.
mkdir -p "$build_dir/data"
"$build_dir/tools/bdae/bdae-build" tools/bdae/samples/demo_scene.json "$build_dir/data/demo.bdae"
"$build_dir/tools/bdae/bdae-dump" "$build_dir/data/demo.bdae" | head -n 8

# The game is not built yet; until it is, this starts the framework's own
# demo program: a window filled with a colour every frame while the engine
# device (with its null video driver) steps, running until it is closed.
echo "Starting the framework demo program ($program): the game itself is not built yet."
if [ -n "${DISPLAY:-}" ]; then
  exec "$program" "$@"
fi
echo "No display: running 300 frames under a virtual X server (xvfb-run) instead."
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$program" -frames 300 "$@"
