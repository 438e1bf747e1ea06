#!/usr/bin/env bash
# Ctrl-C at the "$" prompt ends the run as Ctrl-Break did: exit 130, the
# terminal given back with the cursor shown.
source "$(dirname "$0")/tty_lib.sh"
start BLT
wait_for '"$" to continue' 10 || finish
keys C-c
expect_exit 130 10
expect_terminal_restored
finish
