#!/usr/bin/env bash
# A bad numeric line in BULLET.CFG: its error screen at once, exit 253.
source "$(dirname "$0")/tty_lib.sh"
printf '%s\r\n' 1 16 7 14 G M A 1 B S T > "$WORK/BULLET.CFG"
printf 'x\r\n' > "$WORK/BLT"
start BLT
wait_for "BULLET.CFG Error" 10 || finish
expect_at 10 33 "BULLET.CFG Error"
expect_at 11 20 "Please make sure it is compleated properly"
expect_exit 253
expect_terminal_restored
finish
