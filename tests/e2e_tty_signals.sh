#!/usr/bin/env bash
# SIGINT, SIGTERM and SIGHUP during the title, the "$" wait and the dialogue,
# and every other kind of signal whose default action ends the process at
# the "$" wait (a crash signal included): the terminal given back as it was,
# exit 128 + the signal, the text file unchanged. During the pause after the
# files are published the run has done its work: exit 0, and standard error
# says it was interrupted after publishing.
# A phase's signals run at once, each as the case PHASE_SIGNAL, and the
# phases at once, as the one case all, since each waits out the program's pauses.
# cases: all
source "$(dirname "$0")/tty_lib.sh"
PHASE=${CASE%_*}
SIGNAL=${CASE#*_}
signals() { local s; for s in "$@"; do echo "${PHASE}_$s"; done; }
case "$CASE" in
all) concurrently title dollar dialogue pause ;;
title | dialogue) concurrently $(signals INT TERM HUP) ;;
dollar) concurrently $(signals INT TERM HUP QUIT USR1 USR2 ALRM VTALRM PWR SEGV BUS ABRT) ;;
pause) concurrently $(signals INT TERM HUP USR1) ;;
esac
note BLT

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
    await_published || finish
    ;;
esac

pid=$(program_pid)
[ -n "$pid" ] || { fail "no program running"; finish; }
kill -s "$SIGNAL" "$pid"
if [ "$PHASE" = pause ]; then
    expect_exit 0 10
    screen_text | grep -qF "placardsmith: interrupted after the new files were published" ||
        fail "no word of the interruption after publishing"
else
    expect_exit $((128 + $(kill -l "$SIGNAL"))) 10
fi
expect_terminal_restored
expect_unchanged "the text file"
finish
