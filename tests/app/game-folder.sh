#!/bin/sh
# The program started outside its game folder. With a game folder "data" above the program's own
# folder (the build tree's place, build/<type>/app/q5 beside data/) it runs there: its main script
# sees that folder, and its stream files and saves land there, none in the starting folder. With
# none it says which folder it needs in one line on standard error and in a message box (recorded),
# exits with code 2 and writes nothing. Argument: the program.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/build/type/app" "$root/data/scripts" "$root/elsewhere"
ln "$1" "$root/build/type/app/q5" 2> /dev/null || cp "$1" "$root/build/type/app/q5"
printf '<?xml version="1.0"?>\n<settings log="true"/>\n' > "$root/data/game.xml"
"$here/start-files.sh" "$root/data"
printf 'print("folder " .. lfs.currentdir())\nwz.core.g_Application.Shutdown()\n' > "$root/data/scripts/main.lua"
failed=0
fail() { echo "$1"; failed=1; }

cd "$root/elsewhere"
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy WZ_RECORD_MESSAGE_BOXES=1 timeout 120 "$root/build/type/app/q5" \
  > out.txt 2> err.txt
code=$?
cat err.txt
[ "$code" -eq 0 ] || fail "with data/ above the program: exit code $code, not 0"
rm -f out.txt err.txt
[ -z "$(ls -A .)" ] || fail "the starting folder got files: $(ls -A .)"
grep -qx "folder $root/data" "$root/data/q5_stdout.txt" 2> /dev/null || fail "the main script did not run in $root/data"
[ -d "$root/data/saves" ] || fail "no saves folder in the game folder"

rm -rf "$root/data"
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy WZ_RECORD_MESSAGE_BOXES=1 timeout 120 "$root/build/type/app/q5" \
  > ../out.txt 2> ../err.txt
code=$?
cat ../err.txt
[ "$code" -eq 2 ] || fail "without a game folder: exit code $code, not 2"
# Standard error: the reason in one line, then the recorded box's text.
reason=$(sed '/^message box: /,$d' ../err.txt)
box=$(sed -n '/^message box: /,$p' ../err.txt)
[ "$(printf '%s\n' "$reason" | wc -l)" -eq 1 ] || fail "without a game folder: not one line before the box"
printf '%s\n' "$reason" | grep -q '^q5: no game folder: .*game.xml' || fail "the line does not name the folder it needs"
[ "$(grep -c '^message box: q5: The game cannot start: no game folder' ../err.txt)" -eq 1 ] ||
  fail "without a game folder: no message box says so"
printf '%s\n' "$box" | grep -q "game.xml" || fail "the box does not name the folder it needs"
[ -s ../out.txt ] && fail "without a game folder: standard output got text"
[ -z "$(ls -A .)" ] || fail "without a game folder the starting folder got files: $(ls -A .)"
[ "$failed" -eq 0 ] && echo "the game folder is found from the program's place, or named on standard error"
exit "$failed"
