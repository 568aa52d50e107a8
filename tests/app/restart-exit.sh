#!/bin/sh
# The game's main script asks for a restart through the application and shuts the game down: the
# program exits with code 1; the same script without the restart: code 0. Argument: the program.
set -u
here=$(cd "$(dirname "$0")" && pwd)
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
# Runs the program on a game folder whose main script asks for the shutdown and then runs the
# restart line ($1); prints the exit code.
run() {
  folder=$(mktemp -d)
  printf '<?xml version="1.0"?>\n<settings log="false"/>\n' > "$folder/game.xml"
  "$here/start-files.sh" "$folder"
  mkdir "$folder/scripts"
  printf 'wz.core.g_Application.Shutdown()\n%s\n' "$1" > "$folder/scripts/main.lua"
  (cd "$folder" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy WZ_RECORD_MESSAGE_BOXES=1 \
     timeout 120 "$program" > stdout.txt 2> stderr.txt)
  code=$?
  cat "$folder/stderr.txt" >&2
  rm -rf "$folder"
  echo "$code"
}
restart=$(run "__cast(wz.core.g_Application, 'q5.CQ5App').SetNeedRestart(true)")
plain=$(run "-- no restart")
if [ "$restart" -ne 1 ]; then echo "with the restart: exit code $restart, not 1"; exit 1; fi
if [ "$plain" -ne 0 ]; then echo "without the restart: exit code $plain, not 0"; exit 1; fi
echo "exit code 1 with the restart, 0 without"
