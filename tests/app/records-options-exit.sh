#!/bin/sh
# The record tables and the options at the program's exit: a script adds a record, or changes an
# option, and shuts the program down without saving; the file holds the change afterwards.
# Argument: the program.
set -u
here=$(cd "$(dirname "$0")" && pwd)
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
# Runs the program on a game folder whose main script runs $2 and shuts down; prints the file $1
# of "saves" after the run.
run() {
  folder=$(mktemp -d)
  printf '<?xml version="1.0"?>\n<settings log="false"/>\n' > "$folder/game.xml"
  "$here/start-files.sh" "$folder"
  mkdir -p "$folder/scripts" "$folder/saves"
  printf '%s\nwz.core.g_Application.Shutdown()\n' "$2" > "$folder/scripts/main.lua"
  (cd "$folder" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy WZ_RECORD_MESSAGE_BOXES=1 \
     timeout 120 "$program" > stdout.txt 2> stderr.txt)
  cat "$folder/saves/$1" 2> /dev/null
  rm -rf "$folder"
}
status=0
# Each case: the file, the script's change, the line the file then holds.
check() {
  if run "$1" "$2" | grep -qF "$3"; then
    echo "$1 holds $3"
  else
    echo "$1 does not hold $3 after: $2"
    status=1
  fi
}
check records.xml \
  "local p = q5.g_ProfileManager.Instance() p.CreateProfile('Ann', true) q5.g_RecordTable.Instance().AddRecord(p.GetCurrentProfile(), 'Normal', 4321, 9, 'exit check')" \
  '<record name="Ann"  score="4321"  gems="9"  camp_name="exit check" />'
check options.xml \
  "q5.g_GameOptions.Instance().SetCustomCursors(true)" \
  '<option id="custom_cursor"  value="true" />'
check options.xml \
  "q5.g_GameOptions.Instance().GetSendingOptions().AddSendedCampaign(305419896)" \
  '<sended_campaign  crc="305419896" />'
exit "$status"
