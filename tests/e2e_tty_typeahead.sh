#!/usr/bin/env bash
# Keys typed while the preview is on the screen never reach the shell after
# the run: the terminal's input queue is emptied at every exit, a normal end
# and an interrupted one alike (by then the files are published, so the
# interrupted run too ends with 0).
# Both ends run at once, as the cases finished and interrupted of the one case all.
# cases: all
source "$(dirname "$0")/tty_lib.sh"
[ "$CASE" = all ] && concurrently finished interrupted
# After the run the shell reads what is still waiting at the terminal.
start_command "$(program) BLT; code=\$?; read -r -t 2 typed; printf '%s' \"\$typed\" > .typed; (exit \$code)"
wait_for '"$" to continue' 10 || finish
literal '$'
wait_for "Jane Doe, SysOp" 10 || finish
literal "echo X"
keys Enter
if [ "$3" = interrupted ]; then
    await_published || finish
    kill -s TERM "$(program_pid)"
    expect_exit 0 10
else
    expect_exit 0 20
fi
expect_terminal_restored
[ -f "$WORK/.typed" ] || fail "the shell's read did not end"
[ -s "$WORK/.typed" ] && fail "the shell read keys typed during the run: $(cat "$WORK/.typed")"
finish
