#!/bin/sh
# Two short runs of the soak program on the game folder, counted on the game's frame clock (so a
# loaded machine only makes them take longer):
# - fifteen seconds of play, levels given 6 s each: too short to open every level, so the memory
#   cannot be judged; it must end with exit code 3 and a "summary UNJUDGED" line saying so, after
#   at least one minute line, having opened the next level and caught the bonus dropped at 10 s;
# - eight seconds of play, levels given 1.2 s each: every level opened, so the memory is judged;
#   it must end with exit code 0 and a "summary PASS" line.
# Arguments: the program, the game folder.
set -u
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
out=$(mktemp)
status=0

(cd "$2" && timeout 120 "$program" --play-seconds 15 --level-minutes 0.1) > "$out"
code=$?
cat "$out"
if [ "$code" -ne 3 ]; then echo "soak-short: exit code $code of the short run, not 3"; status=1; fi
grep -q '^minute 1 ' "$out" || { echo "soak-short: no minute line"; status=1; }
grep -q '^memory not judged: [1-5] of 6 levels opened$' "$out" ||
  { echo "soak-short: no line saying the memory was not judged"; status=1; }
grep -q '^summary UNJUDGED .* rss base none ' "$out" || { echo "soak-short: no unjudged summary"; status=1; }
grep -q ' levels opened [2-9] ' "$out" || { echo "soak-short: the next level did not open"; status=1; }
grep -q ' caught [1-9]' "$out" || { echo "soak-short: no bonus caught"; status=1; }

(cd "$2" && timeout 120 "$program" --play-seconds 8 --level-minutes 0.02) > "$out"
code=$?
cat "$out"
if [ "$code" -ne 0 ]; then echo "soak-short: exit code $code of the run over every level, not 0"; status=1; fi
grep -q ' levels opened \([6-9]\|[1-9][0-9]\) ' "$out" || { echo "soak-short: not every level opened"; status=1; }
grep -q '^summary PASS ' "$out" || { echo "soak-short: no passing summary"; status=1; }
grep -q '^memory not judged' "$out" && { echo "soak-short: the memory was not judged"; status=1; }

rm -f "$out"
exit $status
