#!/usr/bin/env bash
# Keys from a file that ends before the "$": no hang, exit 254 with a message.
source "$(dirname "$0")/tty_lib.sh"
start_command "$(program) BLT < /dev/null"
expect_exit 254 15
expect_terminal_restored
screen_text | grep -qi "keyboard" || fail "no message about the keyboard"
finish
