#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the
# program need. Safe to run again: apt-get skips what is already there.
#   scripts/install-deps.sh          everything
#   scripts/install-deps.sh --game   only what configuring the tree, building
#                                    the game with its content tools and
#                                    playing it need (scripts/run.sh); the
#                                    tests' reference tools come later with
#                                    scripts/test.sh
set -euo pipefail

game_only=0
case "${1:-}" in
  "") ;;
  --game) game_only=1 ;;
  *)
    echo "usage: $0 [--game]" >&2
    exit 2
    ;;
esac

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# What configuring the whole tree (its test and benchmark programs included),
# building the game and its content tools and playing the game need.
packages=(
  # toolchain
  build-essential cmake ninja-build git pkg-config python3 ca-certificates ccache
  # the linker: mold links the large test programs several times faster than ld
  mold
  # libraries the code links
  libsdl1.2-dev libboost-dev zlib1g-dev libgl1-mesa-dev libglu1-mesa-dev libx11-dev
  libpng-dev libjpeg-dev libfreetype-dev libcurl4-openssl-dev libssl-dev
  libjsoncpp-dev libtinyxml-dev libtinyxml2-dev
  # the audio decoders' Vorbis and Musepack libraries
  libstb-dev libmpcdec-dev
  # (debugger) libdw from elfutils: the source file and line of a call
  # stack's frames, and the names of functions private to one source file
  libdw-dev
  # the test and benchmark frameworks and the benchmarks' peers (Duktape and
  # Lua run the script interpreters' programs, SoX's effects the reverb and
  # the resampler), which configuring the tree looks for
  googletest libgtest-dev libgmock-dev libbenchmark-dev duktape-dev liblua5.4-dev libsox-dev
  # the XTest extension's library: the play-through test moves the pointer,
  # presses buttons and keys through the X server as a player does
  libxtst-dev
  # the game's window without a display: a virtual X server with Mesa's
  # software GL (the rendering tests use the same)
  xvfb xauth libgl1-mesa-dri
  # (sample data) ImageMagick: the painter of the sample pictures
  # (tools/mkdata, scripts/sample-pictures.sh), which draw shapes only and
  # need no font; it is also the reference reader and writer of imgtool's
  # checks (tools/imgtool)
  imagemagick
  # (fonts) the DejaVu faces in /usr/share/fonts/truetype/dejavu: the faces
  # the movies' device fonts are drawn with; -core has DejaVuSans and
  # DejaVuSans-Bold (also the text and font tests', fuzz/make-corpus.sh's);
  # -extra has the oblique faces, among them DejaVuSans-BoldOblique, the face
  # tools/mkdata copies in as the game's font and the engine's font tests read
  fonts-dejavu-core fonts-dejavu-extra
)

# What only the tests, the benchmarks' profiles and the format check add.
test_packages=(
  # the layout check of every C++ file (scripts/format.sh)
  clang-format
  # glxinfo, to look at the software renderer the rendering tests use
  mesa-utils
  # fixture tools, and the locales that tests of number formatting switch to
  zip unzip locales
  # the encoders and reference decoders that make the audio decoders' test
  # fixtures
  sox vorbis-tools musepack-tools
  # the image files' reference decoders: djpeg and Python's PIL (the tests
  # call Debian's /usr/bin/python3 for it)
  libjpeg-turbo-progs python3-pil
  # (game data) xmllint, which checks the option files tools/mkdata writes
  libxml2-utils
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
  # (benchmarks) perf profiles the slow rows of scripts/bench.sh --report
  linux-perf
)
if [ "$game_only" = 0 ]; then
  packages+=("${test_packages[@]}")
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${packages[@]}"

# A locale with a decimal comma, so tests can show that numbers are read and
# written the "C" way whatever the user's locale.
if [ "$game_only" = 0 ] && ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
