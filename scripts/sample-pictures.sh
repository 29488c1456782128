#!/usr/bin/env bash
# Draws the garage's pictures into a sample data directory:
#   upgrade_dummy00.png .. upgrade_dummy03.png  the four upgrade categories'
#                                               icons (engine, gearshift,
#                                               wheels, nitro), 64 x 64
#   <name>.png                                  each vehicle of the vehicle
#                                               list, lower case, 128 x 80
#   <name>_sticker.png                          its sticker sheet, 128 x 96
#   placeholder.png, placeholder_sticker.png    grey stand-ins the game shows
#                                               for a vehicle without its own
# Shapes and colours only (no text, so no font is needed), one ImageMagick
# run for all of them, without the time stamps ImageMagick would put into a
# PNG: the same pictures on every run. Each picture's top left corner is in
# its own colour (the vehicle's, the category's, grey for the stand-ins):
# the interface kit's movies hold 2 x 2 stand-in bitmaps whose fills show a
# replacing picture's top left texels only, and there the colour still tells
# the pictures apart.
#
# Usage: scripts/sample-pictures.sh DIR [VEHICLE_LIST_CSV]
set -euo pipefail

if [ "$#" -lt 1 ] || [ "$#" -gt 2 ]; then
  echo "usage: $0 DIR [VEHICLE_LIST_CSV]" >&2
  exit 1
fi
out="$1"
list="${2:-$(dirname "$0")/../tools/mkdata/data/lists/zephList.csv}"
if [ ! -d "$out" ]; then
  echo "$0: no directory $out" >&2
  exit 1
fi
if [ ! -r "$list" ]; then
  echo "$0: cannot read the vehicle list $list" >&2
  exit 1
fi
if ! command -v convert > /dev/null; then
  echo "$0: ImageMagick's convert is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

# The vehicle names: the first column of every row after the header.
mapfile -t names < <(tail -n +2 "$list" | cut -d, -f1 | tr -d '\r' | grep -v '^$')
if [ "${#names[@]}" -eq 0 ]; then
  echo "$0: the vehicle list $list names no vehicle" >&2
  exit 1
fi

args=()
drawing=()
# One picture: the drawing in parentheses, written and dropped.
emit() {
  local file="$1"
  shift
  args+=("(" "$@" -write "png24:$out/$file" +delete ")")
}

# The side view of a car in `body` over a `backdrop`, into `drawing`.
car() {
  local body="$1" backdrop="$2"
  drawing=(-size 128x80 "xc:$backdrop"
    -fill "$body" -draw "roundrectangle 10,34 118,60 8,8"
    -draw "polygon 34,34 46,16 86,16 100,34"
    -fill '#cfe6f5' -draw "polygon 40,33 49,20 64,20 64,33" -draw "polygon 68,33 68,20 83,20 93,33"
    -fill '#202020' -draw "circle 34,60 34,71" -draw "circle 94,60 94,71"
    -fill '#9a9a9a' -draw "circle 34,60 34,65" -draw "circle 94,60 94,65")
}

# A sticker sheet in `colour`: a stripe, a star and a ring, into `drawing`.
sticker() {
  local colour="$1" stripe="$2"
  drawing=(-size 128x96 "xc:$colour"
    -fill "$stripe" -draw "polygon 0,70 128,30 128,46 0,86"
    -fill white -draw "polygon 40,10 47,30 68,30 51,42 57,62 40,50 23,62 29,42 12,30 33,30"
    -fill none -stroke white -strokewidth 5 -draw "circle 96,30 96,46" -stroke none)
}

# Engine, gearshift, wheels, nitro.
emit upgrade_dummy00.png -size 64x64 xc:'#d35400' \
  -fill '#c8ccd2' -draw "rectangle 12,26 52,52" \
  -fill '#8d939c' -draw "rectangle 16,12 24,26" -draw "rectangle 28,12 36,26" -draw "rectangle 40,12 48,26" \
  -fill '#e0a020' -draw "rectangle 4,34 12,44"
emit upgrade_dummy01.png -size 64x64 xc:'#8e44ad' \
  -fill '#c8ccd2' -draw "rectangle 30,22 34,54" -draw "rectangle 16,50 48,56" \
  -fill '#d03030' -draw "circle 32,16 32,26"
emit upgrade_dummy02.png -size 64x64 xc:'#27ae60' \
  -fill '#181818' -draw "circle 32,32 32,58" \
  -fill '#c8ccd2' -draw "circle 32,32 32,46" \
  -fill '#8d939c' -draw "circle 32,32 32,37"
emit upgrade_dummy03.png -size 64x64 xc:'#2a7de1' \
  -fill '#e8eef5' -draw "roundrectangle 20,18 44,58 6,6" \
  -fill '#c8ccd2' -draw "rectangle 27,8 37,18" \
  -fill '#f0b020' -draw "polygon 32,26 40,40 34,40 36,52 24,36 30,36"

count="${#names[@]}"
for i in "${!names[@]}"; do
  # Lower case as the game makes it: A to Z only.
  # shellcheck disable=SC2018,SC2019
  name="$(printf '%s' "${names[$i]}" | tr 'A-Z' 'a-z')"
  hue=$((i * 360 / count))
  stripe=$(((hue + 180) % 360))
  car "hsl($hue,60%,85%)" "hsl($hue,75%,45%)"
  emit "$name.png" "${drawing[@]}"
  sticker "hsl($hue,75%,45%)" "hsl($stripe,70%,55%)"
  emit "${name}_sticker.png" "${drawing[@]}"
done
car '#d8d8d8' '#8a8a8a'
emit placeholder.png "${drawing[@]}"
sticker '#8a8a8a' '#b4b4b4'
emit placeholder_sticker.png "${drawing[@]}"

convert -define png:exclude-chunks=date,time +set date:create +set date:modify "${args[@]}" xc:none null:
