#!/bin/sh
# What a player leaves in a checkout's game folder stays out of the tests: the saves, the cheat
# switch on in "game.xml", an F11 screenshot, a brick template of their own with a long name in
# "properties/settings.xml", the editors' "properties/usersettings.xml" and the program's stream
# files. The build's copy of the shipped game folder (cmake/ShippedData.cmake) holds none of them,
# the checks that read the game folder pass on that copy, a copy the checks changed is made as
# shipped again, and the player's folder is left byte for byte as it was.
#
#   player-leftovers.sh git|archive <cmake> <checkout> <test program> <gtest filter> [<program> <filter>...]
#
# "git": the checkout of the test is a git repository holding data/ as shipped, the leftovers are
# not committed. "archive": it has no git at all (as unpacked from a source archive); it is built
# once before it is played, as the README's commands do, and the builds after that must still make
# the copy as shipped. Neither reads the source checkout through git: it may be an archive too.
set -eu
mode=$1
cmake=$2
source=$3
shift 3
root="$(mktemp -d "${TMPDIR:-/tmp}/player-leftovers.XXXXXX")"
trap 'rm -rf "$root"' EXIT
fail() {
  echo "player-leftovers: $*" >&2
  exit 1
}
make_shipped_copy() {
  "$cmake" -DSOURCE="$checkout" -DOUT="$shipped" -P "$source/cmake/ShippedData.cmake" ||
    fail "the shipped game folder could not be made ($1)"
}

# The source's game folder as shipped, made the way its build makes it.
"$cmake" -DSOURCE="$source" -DOUT="$root/shipped-as-committed" -P "$source/cmake/ShippedData.cmake" > /dev/null ||
  fail "the source's shipped game folder could not be made"

# A checkout of its own whose data/ is that.
checkout="$root/checkout"
data="$checkout/data"
shipped="$root/build/shipped-data"
mkdir -p "$checkout"
cp -a "$root/shipped-as-committed" "$data"
case "$mode" in
  git)
    if ! command -v git > /dev/null; then
      echo "player-leftovers: git is not installed: the copy is never made from a git index here"
      exit 77
    fi
    git -C "$checkout" init -q
    git -C "$checkout" add data
    git -C "$checkout" -c user.name=player -c user.email=player@localhost commit -q -m shipped
    ;;
  archive)
    # The first build, before anything was played.
    make_shipped_copy "the first build"
    ;;
  *) fail "unknown mode $mode" ;;
esac

# The leftovers.
mkdir -p "$data/saves"
printf '<?xml version="1.0"?>\n<saves><profile name="Player" level="3"/></saves>\n' > "$data/saves/saves.xml"
printf '<?xml version="1.0"?>\n<options music_volume="20"/>\n' > "$data/saves/options.xml"
printf '<?xml version="1.0"?>\n<records><record name="Player" score="1200"/></records>\n' > "$data/saves/records.xml"
printf 'started\n' > "$data/q5_stdout.txt"
printf '\377\330\377\340player screenshot\377\331' > "$data/screenshot1.jpg"
grep -q 'cheats="false"' "$data/game.xml" || fail "the shipped game.xml has no cheats=\"false\""
sed -i 's/cheats="false"/cheats="true"/' "$data/game.xml"
long="players_own_brick_with_a_name_far_longer_than_any_the_game_ships_and_longer_still"
template="<brick_template id=\"$long\" shape=\"0\" size=\"50 26\" max_hp=\"1\" mass=\"1\" angle=\"0\" score=\"30\" flag=\"0\" light_k=\"1\" physical_state=\"4\" move_restraint=\"0 0\" hp_from_hard_side=\"20\" feed_back=\"\" destruction_effect=\"\" sound=\"\" invulnerable_sound=\"\" >\n<image hp=\"1\" image_id=\"brick_demo_circ_moss_nm_1\" rect=\"0 0 0 0\" color=\"-1\" />\n</brick_template>\n"
grep -q '</BrickTemplates>' "$data/properties/settings.xml" || fail "the shipped settings.xml has no brick templates"
sed -i "s#</BrickTemplates>#$template</BrickTemplates>#" "$data/properties/settings.xml"
grep -q "$long" "$data/properties/settings.xml" || fail "the player's template did not go into settings.xml"
[ ! -e "$data/properties/usersettings.xml" ] || fail "the shipped game folder holds properties/usersettings.xml"
user_template="$(printf '%s' "$template" | sed "s/$long/${long}_of_the_editors/")"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<Q5Settings >\n<setting id="Demo" >\n<BrickTemplates >\n%b</BrickTemplates>\n</setting>\n</Q5Settings>\n' \
  "$user_template" > "$data/properties/usersettings.xml"
cp -a "$data" "$root/as-left"

# The build's copy (in an archive, a later build's), then the checks on it.
make_shipped_copy "a build after playing"
diff -r "$root/shipped-as-committed" "$shipped" || fail "the copy of the shipped game folder is not data/ as shipped"
while [ $# -ge 2 ]; do
  program=$1
  filter=$2
  shift 2
  out="$root/$(basename "$program").log"
  status=0
  WZ_TEST_GAME_FOLDER="$shipped" "$program" --gtest_filter="$filter" > "$out" 2>&1 || status=$?
  if [ "$status" -ne 0 ] || ! grep -q '^\[  PASSED  \] [1-9]' "$out"; then
    cat "$out" >&2
    fail "$(basename "$program") --gtest_filter=$filter did not pass on the shipped copy (exit code $status)"
  fi
  echo "player-leftovers: $(basename "$program") --gtest_filter=$filter passed"
done
[ $# -eq 0 ] || fail "a test program without its filter: $1"
diff -r --no-dereference "$root/as-left" "$data" || fail "the player's game folder changed"

# What a test run may have changed in the copy is undone by the next build.
printf 'x' >> "$shipped/game.xml"
mkdir -p "$shipped/saves"
printf '<saves/>\n' > "$shipped/saves/saves.xml"
make_shipped_copy "a build after a test run"
diff -r "$root/shipped-as-committed" "$shipped" || fail "the copy made again is not data/ as shipped"
diff -r --no-dereference "$root/as-left" "$data" || fail "the player's game folder changed"
echo "1 passed, 0 failed"
