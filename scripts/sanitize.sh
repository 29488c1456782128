#!/usr/bin/env bash
# Builds the suite with the sanitizers and runs it, each configuration in a
# folder of its own so that neither disturbs the ordinary build:
#   build-asan  address + undefined behaviour (Release, unity), the whole
#               suite, leak detection on; the first report fails its test
#   build-tsan  thread sanitizer (Release, unity), the tests labelled
#               "threads"
# Usage: scripts/sanitize.sh [address|thread]   (default: both, address first)
# Installs what is missing first (ZK_SKIP_DEPS=1 skips that). The exit status
# is 0 only when every run passed.
set -euo pipefail
cd "$(dirname "$0")/.."

which="${1:-both}"
case "$which" in
  address | thread | both) ;;
  *)
    echo "usage: scripts/sanitize.sh [address|thread]" >&2
    exit 2
    ;;
esac

if [ "${ZK_SKIP_DEPS:-0}" != "1" ]; then
  scripts/install-deps.sh
fi
export ZK_SKIP_DEPS=1
# An assertion report fails its test here too, whatever the caller chose.
unset ZKF_ASSERT

common=(-DZK_BENCH=OFF)
status=0

if [ "$which" != "thread" ]; then
  echo "== address and undefined-behaviour sanitizers: every test (build-asan)"
  # Undefined behaviour stops the program (the build adds
  # -fno-sanitize-recover=undefined); leaks are reported at exit.
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" \
    UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
    BUILD_DIR=build-asan BUILD_TYPE=Release ZK_UNITY=ON ZK_DEBUG_INFO=OFF CTEST_TIMEOUT="${CTEST_TIMEOUT:-1800}" \
    scripts/test.sh -DZK_SANITIZE=address,undefined "${common[@]}" || status=1
fi

if [ "$which" != "address" ]; then
  echo "== thread sanitizer: the tests labelled threads (build-tsan)"
  TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}" \
    BUILD_DIR=build-tsan BUILD_TYPE=Release ZK_UNITY=ON ZK_DEBUG_INFO=OFF CTEST_LABEL=threads CTEST_TIMEOUT="${CTEST_TIMEOUT:-1800}" \
    scripts/test.sh -DZK_SANITIZE=thread "${common[@]}" || status=1
fi

exit "$status"
