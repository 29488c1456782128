#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the
# program need. Safe to run again: apt-get skips what is already there.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

packages=(
  # toolchain
  build-essential cmake ninja-build git pkg-config python3 ca-certificates
  # libraries the code links
  libsdl1.2-dev libboost-dev zlib1g-dev libgl1-mesa-dev libglu1-mesa-dev libx11-dev
  libpng-dev libjpeg-dev libfreetype-dev libcurl4-openssl-dev libssl-dev
  libjsoncpp-dev libtinyxml-dev libtinyxml2-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # rendering tests run for real under a virtual X server with Mesa's software GL
  xvfb xauth libgl1-mesa-dri mesa-utils
  # fixture tools
  zip unzip
)

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${packages[@]}"
