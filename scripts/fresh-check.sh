#!/usr/bin/env bash
# Shows that the README's two commands work on a bare Debian 12 that has
# nothing but apt: builds a minimal system with debootstrap, clones the
# repository into it, and inside it (chroot) runs scripts/run.sh and then
# scripts/test.sh, as someone new to the project would. Not run by CI: it
# needs root and Debian's mirror, and takes the time of a full build and test
# run.
#
# scripts/fresh-check.sh [--dir DIR] [--keep] [--only run|test] [REPOSITORY]
#   REPOSITORY    what to clone (a path or URL); default: this work tree's
#                 HEAD (commits only: uncommitted changes are not taken)
#   --dir DIR     keeps the bare system in DIR/base, so that a later run with
#                 the same DIR skips debootstrap; each run works on a fresh
#                 copy of it, DIR/root, and leaves its logs in DIR/logs
#   --keep        leaves the run's system (DIR/root, with the clone and its
#                 build) in place afterwards
#   --only STEP   runs only scripts/run.sh or only scripts/test.sh
# Environment:
#   FRESH_MIRROR  the Debian mirror (default: the host's, else deb.debian.org)
#   FRESH_JOBS    limits the build inside to that many jobs (default: all cores)
# Exits 0 when every step passed.
set -euo pipefail

usage()
{
  sed -n '9,21p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

self_dir="$(cd "$(dirname "$0")/.." && pwd)"
dir=""
keep=0
only=""
repository=""
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) [ $# -ge 2 ] || usage; dir="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    --only) [ $# -ge 2 ] || usage; only="$2"; shift 2 ;;
    -h | --help) usage ;;
    -*) echo "fresh-check: unknown option $1" >&2; usage ;;
    *) [ -z "$repository" ] || usage; repository="$1"; shift ;;
  esac
done
case "$only" in "" | run | test) ;; *) echo "fresh-check: --only takes run or test" >&2; exit 2 ;; esac

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-check: must run as root (debootstrap, mount and chroot need it)" >&2
  exit 2
fi

# The host's Debian mirror: the first deb source that serves bookworm itself
# (not its security suite), from the deb822 file or the one-line list.
host_mirror()
{
  local file
  file=/etc/apt/sources.list.d/debian.sources
  if [ -r "$file" ]; then
    awk '
      /^[ \t]*$/ { if (uri != "" && suite) { print uri; exit } uri = ""; suite = 0; next }
      /^URIs:/ { uri = $2 }
      /^Suites:/ { for (i = 2; i <= NF; ++i) if ($i == "bookworm") suite = 1 }
      END { if (uri != "" && suite) print uri }
    ' "$file" | head -n 1
    return
  fi
  file=/etc/apt/sources.list
  if [ -r "$file" ]; then
    awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }' "$file"
  fi
}
mirror="${FRESH_MIRROR:-$(host_mirror)}"
mirror="${mirror:-http://deb.debian.org/debian}"

if ! command -v debootstrap >/dev/null 2>&1; then
  echo "fresh-check: installing debootstrap on the host"
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap ||
    { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap; }
fi

temporary_dir=0
if [ -z "$dir" ]; then
  dir="$(mktemp -d /var/tmp/zk-fresh.XXXXXX)"
  temporary_dir=1
fi
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
# /proc/mounts writes blanks as escapes, and the checks below read it.
case "$dir" in *[[:space:]]*)
  echo "fresh-check: the folder's path may hold no blanks: $dir" >&2
  exit 2
  ;;
esac
base="$dir/base"
root="$dir/root"
logs="$dir/logs"

# Everything mounted into the run's system, so that every exit path (an
# error, Ctrl-C, a failed step) takes it down again before anything is removed.
mounted=()
# shellcheck disable=SC2317 # called by the trap
cleanup()
{
  local status=$? index
  for ((index = ${#mounted[@]} - 1; index >= 0; --index)); do
    umount "${mounted[index]}" 2>/dev/null || umount -l "${mounted[index]}" 2>/dev/null ||
      echo "fresh-check: could not unmount ${mounted[index]}" >&2
  done
  mounted=()
  if [ "$keep" = 1 ]; then
    echo "fresh-check: the run's system stays in $root"
  elif [ -d "$root" ] && ! grep -q " $root/" /proc/mounts; then
    rm -rf "$root"
    if [ "$temporary_dir" = 1 ]; then
      rm -rf "$dir"
    fi
  fi
  return "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mount_into()
{
  mount "$@" && mounted+=("${!#}")
}

elapsed()
{
  local seconds=$1
  printf '%dm%02ds' $((seconds / 60)) $((seconds % 60))
}

# The bare system, made once per DIR.
if [ ! -x "$base/usr/bin/apt-get" ]; then
  echo "fresh-check: debootstrap --variant=minbase bookworm from $mirror into $base"
  rm -rf "$base"
  started=$SECONDS
  debootstrap --variant=minbase bookworm "$base" "$mirror"
  echo "fresh-check: debootstrap took $(elapsed $((SECONDS - started)))"
else
  echo "fresh-check: reusing the bare system in $base"
fi

# A folder with something still mounted in it (another run on the same DIR,
# or one whose unmounting failed) is never removed: rm would reach the host's
# /dev through it.
if grep -q " $root/" /proc/mounts; then
  echo "fresh-check: something is still mounted under $root; is another run using $dir?" >&2
  exit 1
fi
rm -rf "$root" "$logs"
mkdir -p "$logs"
echo "fresh-check: copying the bare system to $root"
cp -a "$base" "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"

mount_into -t proc proc "$root/proc"
mount_into --bind /sys "$root/sys"
mount_into --bind /dev "$root/dev"
mount_into --bind /dev/pts "$root/dev/pts"
mkdir -p "$root/dev/shm"
mount_into -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"

# git is not in the bare system: the clone is made from here into its folder.
# A --no-local clone copies objects as a remote clone would, sharing nothing.
checkout=/root/zerkanto
if [ -z "$repository" ]; then
  repository="$self_dir"
  if [ -n "$(git -C "$repository" status --porcelain --untracked-files=no)" ]; then
    echo "fresh-check: note: uncommitted changes in $repository are not part of the check"
  fi
fi
echo "fresh-check: cloning $repository ($(git -C "$repository" rev-parse --short HEAD 2>/dev/null || echo remote)) into $root$checkout"
git clone --quiet --no-local "$repository" "$root$checkout"

# A login's environment, nothing of this shell's (CI stays unset).
environment=(HOME=/root USER=root LOGNAME=root SHELL=/bin/bash TERM=dumb
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
if [ -n "${FRESH_JOBS:-}" ]; then
  environment+=("CMAKE_BUILD_PARALLEL_LEVEL=$FRESH_JOBS")
fi

# mark_start STARTED FILE: passes its input on, and writes into FILE the
# seconds from STARTED (a value of SECONDS) to the line with which
# scripts/run.sh starts the game, whose window opens at once.
mark_start()
{
  local started=$1 file=$2 line
  while IFS= read -r line; do
    printf '%s\n' "$line"
    if [ ! -f "$file" ] && [[ "$line" == "Starting the game"* ]]; then
      echo $((SECONDS - started)) >"$file"
    fi
  done
}

# run_step NAME SCRIPT: runs the script in the clone, its output on the
# terminal and in DIR/logs/NAME.log; sets step_status and step_seconds.
run_step()
{
  local name=$1 script=$2 started=$SECONDS
  echo "fresh-check: === $script"
  set +e
  nice -n 10 chroot "$root" /usr/bin/env -i "${environment[@]}" \
    /bin/bash -c "cd $checkout && $script" </dev/null 2>&1 | mark_start "$started" "$logs/$name.started" |
    tee "$logs/$name.log"
  step_status=${PIPESTATUS[0]}
  set -e
  step_seconds=$((SECONDS - started))
}

summary=()
failed=0
if [ "$only" != test ]; then
  # The game's last frame, read back from its window, shows that it got
  # that far under the virtual X server.
  capture=/root/fresh-check-window.ppm
  run_step run "scripts/run.sh -capture $capture"
  result="pass"
  if [ "$step_status" -ne 0 ]; then
    result="FAIL (exit $step_status)"
    failed=1
  elif ! head -c 2 "$root$capture" 2>/dev/null | grep -q P6; then
    result="FAIL (exit 0, but no picture of the game's window)"
    failed=1
  else
    cp "$root$capture" "$logs/window.ppm"
    result="pass, window $(sed -n 2p "$logs/window.ppm")"
    if [ -f "$logs/run.started" ]; then
      result="$result opened after $(elapsed "$(cat "$logs/run.started")")"
    fi
  fi
  summary+=("scripts/run.sh:  $result, $(elapsed "$step_seconds")")
fi
if [ "$only" != run ]; then
  run_step test scripts/test.sh
  result="pass"
  if [ "$step_status" -ne 0 ]; then
    result="FAIL (exit $step_status)"
    failed=1
  fi
  tests_line="$(grep -E 'tests passed, [0-9]+ tests failed out of' "$logs/test.log" | tail -n 1 || true)"
  summary+=("scripts/test.sh: $result, $(elapsed "$step_seconds")${tests_line:+ ($tests_line)}")
fi

echo
echo "fresh-check: summary (bare Debian 12 from $mirror; logs in $logs)"
for line in "${summary[@]}"; do
  echo "  $line"
done
if [ "$temporary_dir" = 1 ] && [ "$keep" != 1 ]; then
  echo "  (the logs go with the temporary folder; give --dir or --keep to keep them)"
fi
exit "$failed"
