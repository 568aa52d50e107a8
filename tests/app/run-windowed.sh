#!/bin/sh
# Runs the windowed check on the X display, or on a private Xvfb server when there is none.
# Arguments: the check program and its arguments.
set -eu
if [ -z "${DISPLAY:-}" ]; then
  # A white root: a window that draws nothing shows white there, never the blank black frame.
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -wr -nolisten tcp" "$@"
fi
exec "$@"
