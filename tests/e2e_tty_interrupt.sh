#!/usr/bin/env bash
# Ctrl-C at the "$" prompt ends the run as Ctrl-Break did: exit 130, the
# terminal given back with the cursor shown. Ctrl-C in the pause after the
# files are published ends it with 0, saying so: the run has done its work.
# cases: dollar pause
source "$(dirname "$0")/tty_lib.sh"
start BLT
wait_for '"$" to continue' 10 || finish
if [ "$CASE" = pause ]; then
    literal '$'
    wait_for "Jane Doe, SysOp" 10 || finish
    await_published || finish
fi
keys C-c
if [ "$CASE" = pause ]; then
    expect_exit 0 10
    screen_text | grep -qF "placardsmith: interrupted after the new files were published" ||
        fail "no word of the interruption after publishing"
else
    expect_exit 130 10
fi
expect_terminal_restored
finish
