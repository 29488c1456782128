#!/usr/bin/env bash
# Regenerates the cross-check movies: real compiler output (Debian's haxe
# 4.2.5) from the Haxe sources beside this script, one folder a movie. CI
# neither installs nor runs haxe; the movies are committed as they come out.
#
# They start through display classes and use instructions the player leaves
# out, so `swfrun` is expected to read them, run each movie up to the first
# thing the player leaves out, log it and stop without a crash:
#   build/tools/swfrun/swfrun tools/swfrun/haxe/hello/hello.swf
set -euo pipefail
cd "$(dirname "$0")"

if ! command -v haxe >/dev/null 2>&1; then
  echo "install the Debian package haxe" >&2
  exit 1
fi

for dir in */; do
  name="${dir%/}"
  (cd "$name" && haxe -swf "$name.swf" -main Main)
  echo "wrote $name/$name.swf"
done
