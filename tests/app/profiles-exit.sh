#!/bin/sh
# The profiles across a run of the program: read at start and written back at exit (CR LF lines),
# so they survive a restart; a start that fails before reading them leaves the file as it was.
# Argument: the program.
set -u
here=$(cd "$(dirname "$0")" && pwd)
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
saves='<?xml version="1.0"?>
<Profiles current_profile_name="Bo"><profile name="Ann" guid="a1"><bubble_help show="false"/></profile>
<profile name="Bo" guid="b2"><last_game_info camapign_id="demo" dif_level_id="Hard" camapign_GUID="c3"/>
<campaigns><campaign name="demo" rating="-1" guid="c3"><difficulty_levels><difficulty_level id="Hard"
 levels_fineshed="4" current_game_last_level="2" gems_colected="7" lifes_count="3" points_numer="1500"
 lastgd="2026 1 2 3 4 5"/></difficulty_levels></campaign></campaigns>
<bubble_help show="true"><actions><action name="first_gem"/></actions></bubble_help></profile></Profiles>
'
# Runs the program on a game folder whose main script shuts it down ($1: the video driver); prints
# the profiles after the run.
run() {
  folder=$(mktemp -d)
  printf '<?xml version="1.0"?>\n<settings log="false"/>\n' > "$folder/game.xml"
  "$here/start-files.sh" "$folder"
  mkdir -p "$folder/scripts" "$folder/saves"
  printf 'wz.core.g_Application.Shutdown()\n' > "$folder/scripts/main.lua"
  printf '%s' "$saves" > "$folder/saves/saves.xml"
  (cd "$folder" && SDL_VIDEODRIVER=$1 SDL_AUDIODRIVER=dummy WZ_RECORD_MESSAGE_BOXES=1 \
     timeout 120 "$program" > stdout.txt 2> stderr.txt)
  cat "$folder/saves/saves.xml"
  rm -rf "$folder"
}
game=$(run offscreen | od -An -c | tr -s ' \n' ' ')
expected=$(printf '%s\r\n' \
  '<?xml version="1.0" encoding="UTF-8" ?>' \
  '<Profiles current_profile_name="Bo"  current_profile_guid="b2" >' \
  '<profile name="Ann"  guid="a1" >' \
  '<last_game_info camapign_id=""  dif_level_id=""  camapign_GUID="" />' \
  '<campaigns>' '</campaigns>' \
  '<bubble_help  show="false"  >' '<actions>' '</actions>' '</bubble_help>' '</profile>' \
  '<profile name="Bo"  guid="b2" >' \
  '<last_game_info camapign_id="demo"  dif_level_id="Hard"  camapign_GUID="c3" />' \
  '<campaigns>' \
  '<campaign name="demo"  rating="-1"  guid="c3" >' \
  '<difficulty_levels>' \
  '<difficulty_level id="Hard"  levels_fineshed="4"  current_game_last_level="2"  gems_colected="7"  lifes_count="3"  points_numer="1500"  lastgd="2026 1 2 3 4 5" />' \
  '</difficulty_levels>' '</campaign>' '</campaigns>' \
  '<bubble_help  show="true"  >' '<actions>' '<action name="first_gem" />' '</actions>' '</bubble_help>' '</profile>' \
  '</Profiles>' | od -An -c | tr -s ' \n' ' ')
failed=$(run no_such_driver | od -An -c | tr -s ' \n' ' ')
unchanged=$(printf '%s' "$saves" | od -An -c | tr -s ' \n' ' ')
status=0
if [ "$game" != "$expected" ]; then echo "after the game: $game"; echo "expected: $expected"; status=1; fi
if [ "$failed" != "$unchanged" ]; then echo "after a failed start: $failed, not $unchanged"; status=1; fi
[ "$status" -eq 0 ] && echo "the profiles written back after the game, left after a failed start"
exit "$status"
