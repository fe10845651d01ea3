#!/usr/bin/env bash
# Prints a tour of the escape sequences the terminal model supports, for recording (record.sh).
e=$'\033'
p() { printf '%s' "$@"; }

p "${e}]2;sequences tour${e}\\"
p "${e}[2J${e}[H"
# Colours: the 16 classic ones, bright ones, the 256 palette and 24-bit.
for i in 0 1 2 3 4 5 6 7; do p "${e}[3${i}m fg$i ${e}[4${i}m bg$i ${e}[0m"; done; p $'\r\n'
for i in 0 1 2 3 4 5 6 7; do p "${e}[9${i};10${i}m b$i${e}[m"; done; p $'\r\n'
for i in 16 52 88 124 160 196 202 226 46 21 93 231 232 244 255; do
    p "${e}[38;5;${i}m#${e}[48;5;$((255 - i))m#${e}[0m"
done
p "${e}[38;2;255;128;0morange${e}[48;2;0;64;128mon blue${e}[m"$'\r\n'
# Attributes on and off again.
p "${e}[1mbold${e}[22m ${e}[2mdim${e}[22m ${e}[3mitalic${e}[23m ${e}[4munder${e}[24m "
p "${e}[5mblink${e}[25m ${e}[7mreverse${e}[27m ${e}[9mstrike${e}[29m ${e}[1;4;31mall${e}[0m"$'\r\n'
# Cursor movement: absolute, relative, by column and row, next and previous line.
p "${e}[6;10Habs${e}[2Aup${e}[B${e}[3Cright${e}[2Dleft${e}[12Gcol12${e}[8dr8"
p "${e}[E next${e}[2F prev"
p "${e}[10;1H"
# Erasing with a background colour, in the line and in the display.
p "0123456789abcdefghij${e}[10;5H${e}[44m${e}[K${e}[0m"$'\r\n'
p "0123456789abcdefghij${e}[11;8H${e}[1K"$'\r\n'
p "0123456789abcdefghij${e}[12;3H${e}[4X${e}[6G${e}[2@${e}[15G${e}[3P"$'\r\n'
# Tabs, backspace, wrap at the last column.
p $'a\tb\tc\td\te\r\n'
p "x${e}[13;80HZ"
p "wrapped"$'\r\n'
p "${e}[?7l${e}[15;75Hno wrap here, clipped${e}[?7h"$'\r\n'
# Save and restore, both ways, with the style.
p "${e}[16;1H${e}[32msaved${e}7${e}[0m${e}[20;20Hother${e}8here${e}[0m"
p "${e}[17;1Hcsi${e}[s${e}[21;1Hmoved${e}[ushere"
# Scroll region: line feeds at its bottom, reverse index at its top, insert and delete lines.
p "${e}[18;1Hr18${e}[19;1Hr19${e}[20;1Hr20${e}[21;1Hr21${e}[22;1Hr22"
p "${e}[19;21r${e}[21;1H"$'\n\n'"after lf${e}[19;1H${e}M${e}Mafter ri"
p "${e}[20;1H${e}[L${e}[19;1H${e}[M${e}[S${e}[T${e}[r"
# The alternate screen comes and goes, leaving the primary as it was.
p "${e}[?1049h${e}[Halternate screen text${e}[5;5Hmore${e}[?1049l"
# Character set designations are ignored.
p "${e}(B${e}[23;1Hcharset ok"
p "${e}[24;1H${e}D${e}Elast"
