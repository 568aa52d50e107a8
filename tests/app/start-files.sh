#!/bin/sh
# Copies into the game folder $1 the shipped files the program cannot start without (the property
# files of the windows, their templates, the first pictures and the fonts, the constants, the
# board's and ball's templates and pictures, and the font's description and glyph picture), from
# the checkout's data/ beside this script's folders. A test's own game folder keeps its own scripts
# and settings.
set -eu
data=$(cd "$(dirname "$0")/../../data" && pwd)
for file in properties/resources.xml properties/fonts.xml properties/guitemplates.xml properties/gui.xml \
            properties/constants.xml properties/Templates.xml properties/ball_resources.xml \
            properties/board_resources.xml \
            fonts/demo_font.xml images/gui/demo_font.png; do
  mkdir -p "$1/$(dirname "$file")"
  cp "$data/$file" "$1/$file"
done
