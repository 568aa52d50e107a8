#!/bin/sh
# Started where no display can be opened, with no video driver asked for (SDL_VIDEODRIVER unset),
# the game and the background editor say so on standard error and end by themselves with a
# non-zero exit code, writing nothing: the game folder and the user's folders stay as they were.
# DISPLAY unset, then naming a display no server holds; no Wayland display either, whatever the
# machine has. A real message box is tried (none is recorded), as for a player started from a
# terminal. A machine whose graphics card this process may open has a display after all (SDL
# shows the program on the console): the check is skipped there.
#
#   no-display.sh <q5>     (WZ_TEST_GAME_FOLDER: the shipped game folder)
set -u
program=$1
root="$(mktemp -d "${TMPDIR:-/tmp}/no-display.XXXXXX")"
trap 'rm -rf "$root"' EXIT
fail() {
  echo "no-display: $*" >&2
  exit 1
}
# One generous bound on each run: a program that finds no display and runs on regardless never
# ends by itself.
bound=120

for card in /dev/dri/card*; do
  if [ -r "$card" ] && [ -w "$card" ]; then
    echo "no-display: $card may be opened as a display here: nothing to check"
    exit 77
  fi
done

# A display number no X server holds.
number=59999
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number - 1)); done

cp -a "$WZ_TEST_GAME_FOLDER" "$root/shipped"
status_all=0
for display in unset ":$number"; do
  for arguments in "" bge; do
    case_name="DISPLAY $display${arguments:+, q5 $arguments}"
    rm -rf "$root/game" "$root/home" "$root/runtime"
    cp -a "$root/shipped" "$root/game"
    mkdir -p "$root/home"
    mkdir -m 700 "$root/runtime"
    if [ "$display" = unset ]; then set -- -u DISPLAY; else set -- DISPLAY="$display"; fi
    (cd "$root/game" &&
      env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY -u WZ_RECORD_MESSAGE_BOXES "$@" HOME="$root/home" \
        XDG_DATA_HOME="$root/home/.local/share" XDG_RUNTIME_DIR="$root/runtime" \
        timeout -k 10 "$bound" "$program" $arguments > "$root/stdout.txt" 2> "$root/stderr.txt")
    code=$?
    problem=""
    if [ "$code" -eq 124 ] || [ "$code" -eq 137 ]; then
      problem="it did not end within $bound s"
    elif [ "$code" -eq 0 ]; then
      problem="exit code 0"
    elif ! grep -q "no display could be opened" "$root/stderr.txt"; then
      problem="standard error does not say that no display could be opened"
    elif ! diff -r --no-dereference "$root/shipped" "$root/game" > "$root/diff.txt"; then
      problem="the game folder changed: $(cat "$root/diff.txt")"
    elif [ -n "$(find "$root/home" -mindepth 1 | head -1)" ]; then
      problem="files appeared in the home folder: $(find "$root/home" -mindepth 1)"
    fi
    if [ -n "$problem" ]; then
      echo "FAILED ($case_name): $problem; exit code $code; standard error:"
      cat "$root/stderr.txt"
      status_all=1
    else
      echo "passed ($case_name): exit code $code, $(grep -m 1 "no display could be opened" "$root/stderr.txt")"
    fi
  done
done
[ "$status_all" -eq 0 ] || fail "a start without a display did not end as it should"
echo "every start without a display said so and ended"
