#!/bin/sh
# scripts/build in a checkout moved, renamed or copied after its first build: the build folder,
# configured for the old place, is configured afresh at the new one and the build runs there; the
# old place gets nothing (a moved checkout leaves no folder behind, a copied one's original build
# stays as it was). Reached through a link, the checkout is where it was: its build is kept. Each
# case as scripts/run builds and as scripts/test does (WZ_DEBUG_INFO set). Cheap: the checkouts
# hold scripts/build (with the script it calls) beside a project of one target that marks the folder it was built in.
#
#   moved-checkout.sh <scripts/build>
set -eu
build_script=$1
root="$(mktemp -d "${TMPDIR:-/tmp}/moved-checkout.XXXXXX")"
trap 'rm -rf "$root"' EXIT
fail() {
  echo "moved-checkout: $*" >&2
  exit 1
}

# A checkout at $1, built once.
make_built_checkout() {
  mkdir -p "$1/scripts"
  cp "$build_script" "$1/scripts/build"
  cp "$(dirname "$build_script")/forget-moved-build" "$1/scripts/"
  cat > "$1/CMakeLists.txt" << 'EOF'
cmake_minimum_required(VERSION 3.25)
project(moved NONE)
add_custom_target(mark ALL COMMAND ${CMAKE_COMMAND} -E echo_append ${CMAKE_SOURCE_DIR} > built-for)
EOF
  "$1/scripts/build" Release > "$root/first-build.log" 2>&1 || { cat "$root/first-build.log"; fail "the first build at $1 failed"; }
}

# The build at $1 (the checkout's place as it is named) ran there, configured for the checkout's
# real place.
check_built_at() {
  real="$(cd "$1" && pwd -P)"
  grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$real" "$1/build/release/CMakeCache.txt" ||
    grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$1" "$1/build/release/CMakeCache.txt" ||
    fail "$case_name: the build folder at $1 is configured for $(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$1/build/release/CMakeCache.txt")"
  [ "$(cd "$(cat "$1/build/release/built-for")" && pwd -P)" = "$real" ] ||
    fail "$case_name: the build at $1 was made for $(cat "$1/build/release/built-for")"
}

for debug_info in "" -g1; do
  for how in moved renamed copied linked; do
    case_name="$how${debug_info:+, WZ_DEBUG_INFO=$debug_info}"
    rm -rf "$root/one" "$root/two"
    mkdir -p "$root/one" "$root/two"
    old="$root/one/q5"
    make_built_checkout "$old"
    case "$how" in
      moved) new="$root/two/q5" && mv "$old" "$new" ;;
      renamed) new="$root/one/q5-renamed" && mv "$old" "$new" ;;
      copied) new="$root/two/q5" && cp -a "$old" "$new" && cp -a "$old/build" "$root/old-build" ;;
      linked) new="$root/two/q5" && ln -s "$old" "$new" && touch "$old/build/release/kept" ;;
    esac
    WZ_DEBUG_INFO="$debug_info" "$new/scripts/build" Release > "$root/build.log" 2>&1 ||
      { cat "$root/build.log"; fail "$case_name: scripts/build failed at the new place"; }
    check_built_at "$new"
    case "$how" in
      moved | renamed) [ ! -e "$old" ] || fail "$case_name: the old place $old holds $(find "$old")" ;;
      copied)
        diff -r --no-dereference "$root/old-build" "$old/build" ||
          fail "$case_name: the original's build folder changed"
        rm -rf "$root/old-build"
        ;;
      linked) [ -e "$old/build/release/kept" ] || fail "$case_name: the build folder was made afresh" ;;
    esac
    echo "moved-checkout: $case_name: built at the new place"
  done
done
echo "every moved checkout built at its new place"
