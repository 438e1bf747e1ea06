#!/usr/bin/env bash
# A missing text file: the red file-error screen, exit 252, the screen left in view.
source "$(dirname "$0")/tty_lib.sh"
start NOPE
wait_for '"$" to continue' 10 || finish
literal '$'
wait_for "Trouble with NOPE" 10 || finish
expect_at 10 32 "Trouble with NOPE"
expect_at 11 31 "Terminating Program"
screen_colors | grep -q '31m' || fail "the file-error screen is not red"
expect_exit 252
expect_terminal_restored
expect_at 11 31 "Terminating Program"
ls "$WORK" | grep -qE '^NOPE' && fail "a bulletin file was created"
finish
