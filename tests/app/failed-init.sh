#!/bin/sh
# The program whose window system cannot start: a log line, the error box (recorded, written to
# standard error) and exit code 1. Argument: the program.
set -u
here=$(cd "$(dirname "$0")" && pwd)
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
printf '<?xml version="1.0"?>\n<settings log="false"/>\n' > "$folder/game.xml"
"$here/start-files.sh" "$folder"
mkdir "$folder/scripts"
printf 'wz.core.g_Application.Shutdown()\n' > "$folder/scripts/main.lua"
cd "$folder"
SDL_VIDEODRIVER=no_such_driver WZ_RECORD_MESSAGE_BOXES=1 "$1" 2> stderr.txt
code=$?
cat stderr.txt
if [ "$code" -ne 1 ]; then echo "exit code $code, not 1"; exit 1; fi
grep -q "could not be started" stderr.txt || { echo "no report of the failed start"; exit 1; }
echo "exit code 1 with the report"
