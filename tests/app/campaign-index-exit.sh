#!/bin/sh
# The campaign index at the program's exit: after a game run it is written back (the counters the
# run read, as CR LF lines); after a background-editor run, which lists no campaigns, it stays as
# it was. Arguments: the program, the shipped demo campaign.
set -u
here=$(cd "$(dirname "$0")" && pwd)
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
campaign=$2
index='<?xml version="1.0"?>
<CampaignsInfo ucampaignid="5" uidfilename="7"/>
'
# Runs the program ($1: "" or "bge") on a game folder whose main script shuts it down; prints the
# index after the run.
run() {
  folder=$(mktemp -d)
  printf '<?xml version="1.0"?>\n<settings log="false"/>\n' > "$folder/game.xml"
  "$here/start-files.sh" "$folder"
  mkdir -p "$folder/scripts/bge" "$folder/properties/campaigns"
  printf 'wz.core.g_Application.Shutdown()\n' > "$folder/scripts/main.lua"
  printf 'wz.core.g_Application.Shutdown()\n' > "$folder/scripts/bge/main.lua"
  printf '%s' "$index" > "$folder/properties/campaigns/misc.xml"
  cp "$campaign" "$folder/properties/campaigns/000001.zcp"
  (cd "$folder" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy WZ_RECORD_MESSAGE_BOXES=1 \
     timeout 120 "$program" $1 > stdout.txt 2> stderr.txt)
  code=$?
  if [ "$code" -ne 0 ]; then cat "$folder/stderr.txt" >&2; echo "exit code $code" >&2; fi
  cat "$folder/properties/campaigns/misc.xml"
  rm -rf "$folder"
}
game=$(run "" | od -An -c | tr -s ' \n' ' ')
expected=$(printf '<?xml version="1.0"?>\r\n<CampaignsInfo ucampaignid="5" uidfilename="7">\r\n</CampaignsInfo>\r\n' | od -An -c | tr -s ' \n' ' ')
editor=$(run bge | od -An -c | tr -s ' \n' ' ')
unchanged=$(printf '%s' "$index" | od -An -c | tr -s ' \n' ' ')
status=0
if [ "$game" != "$expected" ]; then echo "after the game: $game, not $expected"; status=1; fi
if [ "$editor" != "$unchanged" ]; then echo "after the background editor: $editor, not $unchanged"; status=1; fi
[ "$status" -eq 0 ] && echo "the index written back after the game, left after the background editor"
exit "$status"
