#!/bin/sh
# Copies into the game folder $1 the shipped files the program cannot start without (the property
# files of the windows, their templates, the first pictures and the fonts, the constants, the
# board's and ball's templates and pictures, and the font's description and glyph picture), from
# the game folder the tests read, $WZ_TEST_GAME_FOLDER (the build's copy of the shipped files, which
# CTest names for the tests that call this). A test's own game folder keeps its own scripts and
# settings.
set -eu
data="${WZ_TEST_GAME_FOLDER:?names the game folder to copy from}"
for file in properties/resources.xml properties/fonts.xml properties/guitemplates.xml properties/gui.xml \
            properties/constants.xml properties/Templates.xml properties/ball_resources.xml \
            properties/board_resources.xml \
            fonts/demo_font.xml images/gui/demo_font.png; do
  mkdir -p "$1/$(dirname "$file")"
  cp "$data/$file" "$1/$file"
done
