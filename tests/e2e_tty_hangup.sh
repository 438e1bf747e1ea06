#!/usr/bin/env bash
# The preview's terminal goes away while the bulletins are written (the
# terminal emulator closed once the new files are being written): the run
# ends, by the hang-up or by its next write failing, and leaves the good
# bulletins in place as they were, with no new file behind.
source "$(dirname "$0")/tty_lib.sh"
big_text 300000 BLT
# The pane's shell ignores the hang-up, so that it lives to note the exit
# code; the program starts with the hang-up's default action. The run writes
# for a tenth of a second or so: it is held (SIGSTOP) while its terminal goes,
# so that the terminal is surely gone before the files are complete. A hold
# that came after the files were published (on a busy machine the test's
# shell may be late) shows nothing of a lost terminal: the run is made again.
held=""
for attempt in 1 2 3; do
    good_bulletins
    start_command "trap '' HUP; (trap - HUP; exec $(program) BLT)"
    wait_for '"$" to continue' 10 || finish
    pid=$(program_pid)
    literal '$'
    await_writing
    kill -s STOP "$pid"
    # Held in time: its new files still unnamed and the good bulletins in place.
    [ -n "$(leftovers)" ] && sha256sum --quiet -c "$LOG/noted" >/dev/null 2>&1 && held=yes
    stop_session
    kill -s CONT "$pid"
    CODE=$(wait_exit 10)
    [ -n "$held" ] && break
done
[ -n "$held" ] || fail "the run was never held before its files were published"
[ "$CODE" = 129 ] || [ "$CODE" = 5 ] || fail "exit code $CODE, expected 129 (SIGHUP) or 5 (EIO)"
expect_unchanged "closed preview terminal"
expect_no_leftovers
finish
