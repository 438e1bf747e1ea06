#!/usr/bin/env bash
# A bad numeric line in BULLET.CFG: its error screen at once, exit 253, and
# the reason below it once the terminal is given back.
source "$(dirname "$0")/tty_lib.sh"
config_line 2 16
start BLT
wait_for "BULLET.CFG Error" 10 || finish
expect_exit 253
expect_terminal_restored
# The reason is written from row 25, where the screen leaves the cursor, so
# the terminal scrolls the screen up by the rows it takes.
row=$(screen_text | grep -n "BULLET.CFG Error" | head -1 | cut -d: -f1)
expect_at "$row" 33 "BULLET.CFG Error"
expect_at $((row + 1)) 20 "Please make sure it is compleated properly"
screen_text | tr -d '\n' | grep -qF 'line 2, the frame colour, "16" is out of range' || fail "no reason below the screen"
finish
