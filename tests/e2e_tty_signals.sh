#!/usr/bin/env bash
# SIGINT, SIGTERM and SIGHUP during the title, the "$" wait, the dialogue and
# the pause after the files are made, and every other kind of signal whose
# default action ends the process at the "$" wait (a crash signal included):
# the terminal given back as it was, exit 128 + the signal, the text file
# unchanged.
# cases: title_INT title_TERM title_HUP dollar_INT dollar_TERM dollar_HUP dollar_QUIT dollar_USR1 dollar_USR2 dollar_ALRM dollar_VTALRM dollar_PWR dollar_SEGV dollar_BUS dollar_ABRT dialogue_INT dialogue_TERM dialogue_HUP pause_INT pause_TERM pause_HUP pause_USR1
source "$(dirname "$0")/tty_lib.sh"
PHASE=${3%_*}
SIGNAL=${3#*_}
before=$(sha256sum "$WORK/BLT")

case "$PHASE" in
title) start BLT; wait_for "BULLETIN FORMATTING UTILITY" 10 || finish ;;
dollar) start BLT; wait_for '"$" to continue' 10 || finish ;;
dialogue)
    start
    wait_for '"$" to continue' 10 || finish
    literal '$'
    wait_for "Please enter text file to convert :" 5 || finish
    literal "BL"
    ;;
pause)
    start BLT
    wait_for '"$" to continue' 10 || finish
    literal '$'
    wait_for "Jane Doe, SysOp" 10 || finish
    ;;
esac

pid=$(program_pid)
[ -n "$pid" ] || { fail "no program running"; finish; }
kill -s "$SIGNAL" "$pid"
expect_exit $((128 + $(kill -l "$SIGNAL"))) 10
expect_terminal_restored
[ "$(sha256sum "$WORK/BLT")" = "$before" ] || fail "the text file changed"
finish
