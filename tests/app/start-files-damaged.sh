#!/bin/sh
# The program on a copy of the shipped game folder in which one file it cannot start without is
# removed or cut to half its size, or one element it cannot do without is renamed (a window of the
# mode it runs in, the board's template): each time it shows one error box (recorded on standard
# error) that names the file and the element, exits with code 1, and writes nothing: every file and
# folder of the game folder, the player's saves included, stays as it was. The main script's
# modules are met only when it runs; one of them missing or cut stops the main script, which is
# reported the same way.
# Arguments: the program, the shipped game folder.
set -u
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
folder=$(mktemp -d)
trap 'rm -rf "$folder" "$folder".*' EXIT
cp -R "$2/." "$folder/"
rm -rf "$folder/saves"
# Arguments: the program's own (none for the game, "bge" for the background editor).
run() {
  (cd "$folder" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy WZ_RECORD_MESSAGE_BOXES=1 \
     timeout 120 "$program" "$@" > "$folder.out" 2> "$folder.err")
}
# Every folder, every file with its size, time and mode, and every file's bytes. (A folder's own time
# is left out: the start-up's test of whether the saves folder takes files makes and removes one.)
snapshot() {
  (cd "$folder" && find . -type d | LC_ALL=C sort && find . ! -type d -printf '%p %y %s %T@ %m\n' | LC_ALL=C sort &&
     find . -type f -exec md5sum {} + | LC_ALL=C sort)
}
# The player's files, made by a run whose main script only makes a profile and ends the game.
cp "$folder/scripts/main.lua" "$folder.main"
printf 'q5.g_ProfileManager.Instance().CreateProfile("Ann", true)\nwz.core.g_Application.Shutdown()\n' \
  > "$folder/scripts/main.lua"
run
cp "$folder.main" "$folder/scripts/main.lua"
status=0
for name in saves.xml options.xml records.xml; do
  [ -s "$folder/saves/$name" ] || { echo "the first run wrote no saves/$name"; status=1; }
done

# One run that broke the start: one box naming "$3", exit code 1, the game folder as it was.
# Arguments: the run's exit code, the case, what the box names.
check() {
  code=$1
  failed=$status
  [ "$code" -eq 1 ] || { echo "$2: exit code $code, not 1"; status=1; }
  boxes=$(grep -c '^message box: q5: The game cannot start' "$folder.err")
  [ "$boxes" -eq 1 ] || { echo "$2: $boxes start-failure boxes, not 1"; status=1; }
  [ "$(grep -c '^message box: ' "$folder.err")" -eq 1 ] || { echo "$2: other boxes as well"; status=1; }
  grep -qF "$3" "$folder.err" || { echo "$2: the box does not name $3"; status=1; }
  cmp -s "$folder.before" "$folder.after" || {
    echo "$2: the game folder changed:"
    diff "$folder.before" "$folder.after"
    status=1
  }
  [ "$status" -eq "$failed" ] || cat "$folder.err"
}

for file in properties/gui.xml properties/guitemplates.xml properties/resources.xml properties/fonts.xml \
            properties/constants.xml properties/Templates.xml \
            fonts/demo_font.xml images/gui/demo_font.png scripts/main.lua scripts/menus.lua; do
  for damage in removed cut; do
    case="$file $damage"
    cp "$folder/$file" "$folder.kept"
    if [ "$damage" = removed ]; then
      rm "$folder/$file"
    else
      head -c "$(( $(wc -c < "$folder.kept") / 2 ))" "$folder.kept" > "$folder/$file"
    fi
    snapshot > "$folder.before"
    run
    code=$?
    snapshot > "$folder.after"
    check "$code" "$case" "$file"
    cp "$folder.kept" "$folder/$file"
  done
done

# Elements, each in the mode that needs it: the file, the text renamed, its new name, the mode,
# what the box names.
while IFS='|' read -r file from to mode named; do
  case="$file without $named${mode:+ ($mode)}"
  cp "$folder/$file" "$folder.kept"
  sed "s/$from/$to/g" "$folder.kept" > "$folder/$file"
  cmp -s "$folder.kept" "$folder/$file" && { echo "$case: nothing renamed"; status=1; }
  snapshot > "$folder.before"
  run $mode
  code=$?
  snapshot > "$folder.after"
  check "$code" "$case" "$named"
  cp "$folder.kept" "$folder/$file"
done <<'EOF'
properties/gui.xml|id="bge_main_window"|id="old"|bge|"bge_main_window"
properties/gui.xml|q5_le_window|q5_old_window||"q5_le_window"
properties/gui.xml|id="menu_main"|id="old"||"menu_main"
properties/Templates.xml|<board_template id="standard"|<board_template id="old"||board_template "standard"
properties/Templates.xml|<ball_template id="standard"|<ball_template id="old"||ball_template "standard"
EOF
[ "$status" -eq 0 ] && echo "each missing or cut start file and missing element named in one box, exit code 1, nothing written"
exit "$status"
