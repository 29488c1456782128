#!/usr/bin/env bash
# Installs what is missing, builds and starts the program. Arguments go to
# the program (for example -iPad, -posx 100 -posy 50, -frames 600).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${ZK_SKIP_DEPS:-0}" != "1" ]; then
  scripts/install-deps.sh --game
fi

build_dir="${BUILD_DIR:-build}"
case "$build_dir" in /*) ;; *) build_dir="$(pwd)/$build_dir" ;; esac
# shellcheck source=scripts/debian-python.sh
. scripts/debian-python.sh

# Only what this script runs: the game and the content tools that make its
# sample data; the test and benchmark programs come with scripts/test.sh,
# which builds in the same folder and reuses all of this. A folder made here
# takes the cheap settings of a build that is played rather than debugged
# (sources merged into a few large units, no debug information), and keeps
# them for the tests; ZK_UNITY and ZK_DEBUG_INFO choose otherwise, and a
# folder that exists keeps what it was made with.
configure_args=()
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  configure_args+=("-DZK_UNITY=${ZK_UNITY:-ON}" "-DZK_DEBUG_INFO=${ZK_DEBUG_INFO:-OFF}")
else
  if [ -n "${ZK_UNITY:-}" ]; then configure_args+=("-DZK_UNITY=$ZK_UNITY"); fi
  if [ -n "${ZK_DEBUG_INFO:-}" ]; then configure_args+=("-DZK_DEBUG_INFO=$ZK_DEBUG_INFO"); fi
fi
BUILD_DIR="$build_dir" BUILD_TARGETS="zkgame mkdata iapdata bdae-build bdae-dump swf-build" \
  scripts/build.sh "${configure_args[@]}"
program="$build_dir/src/zkgame"

# The sample data directory, made afresh by the content tools (the same bytes
# on every run): the game data, the sample sounds with their reverb bank and
# the engine's default effects from mkdata,
# the garage's pictures (vehicles, stickers, upgrade icons) from ImageMagick,
# the simulated store's catalogue from iapdata,
# the sample scene from its JSON description through the resource writer. The framework's data directory is
# the working directory, so the program starts inside it.
data_dir="$build_dir/data"
rm -rf "$data_dir"
"$build_dir/tools/mkdata/mkdata" minimal "$data_dir"
scripts/sample-pictures.sh "$data_dir"
"$build_dir/tools/iapdata/iapdata" minimal "$data_dir"
"$build_dir/tools/bdae/bdae-build" tools/bdae/samples/demo_scene.json "$data_dir/demo.bdae"
"$build_dir/tools/bdae/bdae-dump" "$data_dir/demo.bdae" | head -n 8
# The sample menu movie: a title, two labelled buttons and an input field.
"$build_dir/tools/swfwrite/swf-build" tools/menu.json "$data_dir/menu.swf"
echo "Sample data directory: $data_dir"
cd "$data_dir"

# The game: a resolution selector window first, unless -resolution WxH is
# given or ZK_RESOLUTION is set; with -frames N it ends N frames after
# loading completed, with -capture FILE.ppm it writes the last of them, and
# with -frame-ms N every frame advances the game by N ms (the same moment
# after the same frames on any machine) instead of following the clock.
echo "Starting the game ($program)."
if [ -n "${DISPLAY:-}" ]; then
  exec "$program" "$@"
fi
echo "No display: running under a virtual X server (xvfb-run), 1136x640, 300 frames after loading."
ZK_RESOLUTION="${ZK_RESOLUTION:-1136x640}" exec xvfb-run -a -s "-screen 0 1280x1024x24" "$program" -frames 300 "$@"
