#!/bin/sh
# Fifteen seconds of play of the soak program on the game folder (counted on the game's frame clock,
# so a loaded machine only makes it take longer), levels given 6 s each: it must end with exit code
# 0 and a "summary PASS" line after at least one minute line, having opened the next level and
# caught the bonus dropped at 10 s.
# Arguments: the program, the game folder.
set -u
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
out=$(mktemp)
(cd "$2" && timeout 120 "$program" --play-seconds 15 --level-minutes 0.1) > "$out"
code=$?
cat "$out"
status=0
if [ "$code" -ne 0 ]; then echo "soak-short: exit code $code"; status=1; fi
grep -q '^minute 1 ' "$out" || { echo "soak-short: no minute line"; status=1; }
grep -q '^summary PASS ' "$out" || { echo "soak-short: no passing summary"; status=1; }
grep -q ' levels opened [2-9] ' "$out" || { echo "soak-short: the next level did not open"; status=1; }
grep -q ' caught [1-9]' "$out" || { echo "soak-short: no bonus caught"; status=1; }
rm -f "$out"
exit $status
