#!/bin/sh
# Runs the windowed check on the X display, or on a private Xvfb server when there is none.
# Arguments: the check program and its arguments.
#
# The private server picks a free display number itself (-displayfd) and says which once it accepts
# clients, so any number of checks can start side by side without two of them taking one display.
# Only clients holding this run's cookie may connect to it.
set -eu
# On the processor CTest gave the check (the resource "cpus" of scripts/test's resource file), with
# its X server and the program under test; as it is without one.
case "${CTEST_RESOURCE_GROUP_0_CPUS:-}" in
  id:*)
    if [ -z "${WZ_WINDOWED_PINNED:-}" ] && command -v taskset > /dev/null 2>&1; then
      id="${CTEST_RESOURCE_GROUP_0_CPUS#id:}"
      export WZ_WINDOWED_PINNED=1
      exec taskset -c "${id%%,*}" "$0" "$@"
    fi
    ;;
esac
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
dir="$(mktemp -d "${TMPDIR:-/tmp}/windowed.XXXXXX")"
server=""
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2> /dev/null || true
    wait "$server" 2> /dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' HUP INT TERM
cookie="$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
# The server takes every cookie of its authority file, whatever display the entry names.
: > "$dir/server"
: > "$dir/client"
xauth -q -f "$dir/server" add :0 MIT-MAGIC-COOKIE-1 "$cookie"
mkfifo "$dir/display"
# A white root: a window that draws nothing shows white there, never the blank black frame.
Xvfb -displayfd 3 -auth "$dir/server" -screen 0 1280x1024x24 -wr -nolisten tcp \
  3> "$dir/display" > "$dir/server.log" 2>&1 &
server=$!
# A server that has not said its display within a minute is ended, which ends the read below.
(sleep 60; kill "$server" 2> /dev/null) > /dev/null 2>&1 < /dev/null &
watchdog=$!
number=""
read -r number < "$dir/display" || true
kill "$watchdog" 2> /dev/null || true
case "$number" in
  '' | *[!0-9]*)
    echo "run-windowed: Xvfb did not say its display within a minute:" >&2
    cat "$dir/server.log" >&2
    exit 1
    ;;
esac
export DISPLAY=":$number"
export XAUTHORITY="$dir/client"
xauth -q -f "$XAUTHORITY" add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie"
status=0
"$@" || status=$?
exit "$status"
