#!/usr/bin/env bash
# Runs a command on an X display of its own: a private Xvfb that lives as
# long as the command does, so that no window, read-back or server state is
# shared with another test.
#
#   testing/with-display.sh COMMAND [ARGUMENT...]
#
# The command runs with DISPLAY naming the private server; its exit status
# (128 + the signal number when a signal ended it) is the launcher's. When no
# server could be started, the launcher says why on stderr and exits with 125
# without running the command.
#
# ZK_TEST_DISPLAY=shared, with DISPLAY set, runs the command on that display
# instead (to watch the windows on one's own screen). Without a DISPLAY it
# changes nothing.
#
# Xvfb chooses a free display number itself and writes it to a pipe once it
# accepts clients (-displayfd), so any number of launchers may start at once
# (CTest at -j16) without the number race of "xvfb-run -a" and without
# polling. The server is stopped, and waited for, however the launcher ends
# short of SIGKILL; INT, TERM and HUP are passed on to the command first.
set -u

if [ "$#" -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGUMENT...]" >&2
  exit 2
fi

if [ "${ZK_TEST_DISPLAY:-}" = shared ] && [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "with-display.sh: Xvfb is not installed (Debian package xvfb)" >&2
  exit 125
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/with-display-XXXXXX")" || {
  echo "with-display.sh: cannot make a folder under ${TMPDIR:-/tmp}" >&2
  exit 125
}
server=""
command_pid=""

# shellcheck disable=SC2317 # called by the trap
stop_server() {
  if [ -n "$server" ]; then
    kill -TERM "$server" 2>/dev/null
    # Waiting lets the server remove its lock file and socket, so the
    # display number is free again once the launcher has returned.
    wait "$server" 2>/dev/null
  fi
  rm -rf "$work"
}
trap stop_server EXIT

# shellcheck disable=SC2317 # called by the traps
pass_on() {
  if [ -n "$command_pid" ]; then
    kill "-$1" "$command_pid" 2>/dev/null
  else
    exit $((128 + $2))
  fi
}
trap 'pass_on INT 2' INT
trap 'pass_on TERM 15' TERM
trap 'pass_on HUP 1' HUP

# -noreset: by default the server starts afresh whenever its last client
# leaves, and a client that connects meanwhile (the next test's window, once
# the previous one has closed) is refused. The server lives for this one
# command, so nothing else would keep it from resetting.
#
# The number comes through a named pipe: the server's end opens once the
# reader's does, and a server that dies before writing closes it, so the
# read below ends either way.
if ! mkfifo "$work/display"; then
  echo "with-display.sh: cannot make a pipe in $work" >&2
  exit 125
fi
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" </dev/null >/dev/null 2>"$work/xvfb.log" &
server=$!
number=""
read -r number <"$work/display"
if ! [[ "$number" =~ ^[0-9]+$ ]]; then
  echo "with-display.sh: Xvfb did not start; its messages:" >&2
  cat "$work/xvfb.log" >&2
  exit 125
fi
export DISPLAY=":$number"

# In the background so that a signal reaches the traps at once. A background
# command of a script reads /dev/null unless it is given its standard input
# explicitly, which needs one that is open.
if { : <&0; } 2>/dev/null; then
  "$@" <&0 &
else
  "$@" &
fi
command_pid=$!
while :; do
  wait "$command_pid"
  status=$?
  # Above 128 either a signal ended the command or a trapped signal ended
  # the wait; only in the second case is the command still there.
  if [ "$status" -gt 128 ] && kill -0 "$command_pid" 2>/dev/null; then
    continue
  fi
  break
done
exit "$status"
