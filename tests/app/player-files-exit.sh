#!/bin/sh
# The player's files across runs of the program: the files a first run writes come out of the next
# start and exit byte for byte, with nothing kept aside; a damaged copy of each (one byte "o" turned
# into "/" inside a tag, which stops the reader) is kept aside unchanged as "<name>.damaged-1" and a
# new file is written, which the next run leaves as it is.
# Arguments: the program, the game's data folder (for its constants).
set -u
here=$(cd "$(dirname "$0")" && pwd)
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
shipped="$folder/first"
printf '<?xml version="1.0"?>\n<settings log="false"/>\n' > "$folder/game.xml"
"$here/start-files.sh" "$folder"
mkdir -p "$folder/scripts" "$folder/saves" "$folder/properties"
# The shipped constants: the options are read against their graphics levels.
cp "$2/properties/constants.xml" "$folder/properties/"
printf 'wz.core.g_Application.Shutdown()\n' > "$folder/scripts/main.lua"
run() {
  (cd "$folder" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy WZ_RECORD_MESSAGE_BOXES=1 \
     timeout 120 "$program" > stdout.txt 2> stderr.txt)
}
status=0
# A first run writes the files; the next leaves them as they are.
run
mkdir -p "$shipped"
for name in saves.xml records.xml options.xml; do
  if [ ! -s "$folder/saves/$name" ]; then echo "the first run wrote no $name"; status=1; fi
  cp "$folder/saves/$name" "$shipped/$name"
done
run
for name in saves.xml records.xml options.xml; do
  if ! cmp -s "$shipped/$name" "$folder/saves/$name"; then echo "$name changed at the second run"; status=1; fi
done
if ls "$folder/saves" | grep -q damaged; then echo "a file was kept aside: $(ls "$folder/saves")"; status=1; fi

# One "o" of a tag name in the middle of the file (the root's, when it is the only one) becomes "/".
for name in saves.xml records.xml options.xml; do
  matches=$(grep -abo '<[A-Za-z_]*o' "$shipped/$name")
  count=$(printf '%s\n' "$matches" | wc -l)
  match=$(printf '%s\n' "$matches" | sed -n "$(( (count + 1) / 2 ))p")
  offset=${match%%:*}
  text=${match#*:}
  at=$(( offset + ${#text} - 1 ))
  { head -c "$at" "$shipped/$name"; printf '/'; tail -c +"$(( at + 2 ))" "$shipped/$name"; } > "$folder/saves/$name"
  if cmp -s "$shipped/$name" "$folder/saves/$name"; then echo "no damage made in $name"; status=1; fi
done
cp "$folder/saves/saves.xml" "$folder/saves.in"
cp "$folder/saves/records.xml" "$folder/records.in"
cp "$folder/saves/options.xml" "$folder/options.in"
run
for name in saves records options; do
  kept="$folder/saves/$name.xml.damaged-1"
  if ! cmp -s "$folder/$name.in" "$kept"; then echo "$name.xml was not kept aside as it was"; status=1; fi
  if [ ! -s "$folder/saves/$name.xml" ]; then echo "no new $name.xml"; status=1; fi
  cp "$folder/saves/$name.xml" "$folder/$name.new"
done
run
for name in saves records options; do
  if ! cmp -s "$folder/$name.new" "$folder/saves/$name.xml"; then echo "the new $name.xml changed again"; status=1; fi
  if [ -e "$folder/saves/$name.xml.damaged-2" ]; then echo "the new $name.xml was kept aside"; status=1; fi
done
[ "$status" -eq 0 ] && echo "saves left as they were; damaged ones kept aside and written anew"
exit "$status"
