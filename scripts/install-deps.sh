#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the
# program need. Safe to run again: apt-get skips what is already there.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

packages=(
  # toolchain
  build-essential cmake ninja-build git pkg-config python3 ca-certificates ccache clang-format
  # the linker: mold links the large test programs several times faster than ld
  mold
  # libraries the code links
  libsdl1.2-dev libboost-dev zlib1g-dev libgl1-mesa-dev libglu1-mesa-dev libx11-dev
  libpng-dev libjpeg-dev libfreetype-dev libcurl4-openssl-dev libssl-dev
  libjsoncpp-dev libtinyxml-dev libtinyxml2-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # rendering tests run for real under a virtual X server with Mesa's software GL
  xvfb xauth libgl1-mesa-dri mesa-utils
  # (game) the XTest extension's library: the play-through test moves the
  # pointer, presses buttons and keys through the X server as a player does
  libxtst-dev
  # fixture tools, and the locales that tests of number formatting switch to
  zip unzip locales
  # the audio decoders: the Vorbis and Musepack libraries they call, and the
  # encoders and reference decoders that make their test fixtures
  libstb-dev libmpcdec-dev sox vorbis-tools musepack-tools
  # the image files' reference decoders: djpeg and Python's PIL (the tests
  # call Debian's /usr/bin/python3 for it)
  libjpeg-turbo-progs python3-pil
  # (image files) ImageMagick: the reference reader and writer of imgtool's
  # checks (tools/imgtool), and the painter of the sample pictures
  # (tools/mkdata, scripts/sample-pictures.sh), which draw shapes only and
  # need no font
  imagemagick
  # (game data) xmllint, which checks the option files tools/mkdata writes
  libxml2-utils
  # (fonts) the DejaVu faces in /usr/share/fonts/truetype/dejavu: -core has
  # DejaVuSans and DejaVuSans-Bold (the game's system fonts, the text and font
  # tests, fuzz/make-corpus.sh); -extra has DejaVuSans-BoldOblique, the face
  # tools/mkdata copies in as the game's font and the engine's font tests read
  fonts-dejavu-core fonts-dejavu-extra
  # (time zones) /usr/share/zoneinfo: the HTTP date tests run in named zones
  # (America/New_York, Asia/Kolkata, Europe/London)
  tzdata
  # (SWF player) haxe, an independent compiler of ActionScript 3 movies: the
  # player's tests play what it makes (tools/swfrun/haxe)
  haxe
  # (HTTP client library) the openssl tool: a digest oracle of the tests
  openssl
  # (HTTP client library) Python's HTTP/2 package: the tests' loopback HTTP/2
  # peer (Externals/zkwebtools/tests/h2peer.py, run by Debian's python3)
  python3-h2
  # (vector shapes) rsvg-convert: the peer rasteriser the shape pixels are compared with
  librsvg2-bin
  # (debugger) libdw from elfutils: the source file and line of a call
  # stack's frames, and the names of functions private to one source file
  libdw-dev
  # (benchmarks) the peers of scripts/bench.sh --report: Duktape and Lua run the
  # script interpreters' programs, SoX's effects the reverb and the resampler;
  # perf profiles the slow rows
  duktape-dev liblua5.4-dev libsox-dev linux-perf
)

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${packages[@]}"

# A locale with a decimal comma, so tests can show that numbers are read and
# written the "C" way whatever the user's locale.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
