#!/usr/bin/env bash
# Configures and builds the project. Extra arguments go to CMake's configure
# step (for example -DZK_SANITIZE=address,undefined).
# BUILD_DIR chooses the build folder (default: build), BUILD_TYPE the
# configuration (default: RelWithDebInfo), BUILD_TARGETS the targets to build
# (default: all of them).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${BUILD_DIR:-build}"
build_type="${BUILD_TYPE:-RelWithDebInfo}"

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "$@"
targets=()
if [ -n "${BUILD_TARGETS:-}" ]; then
  read -r -a targets <<<"$BUILD_TARGETS"
  targets=(--target "${targets[@]}")
fi
cmake --build "$build_dir" "${targets[@]}"
