#!/usr/bin/env bash
# Terminals smaller than the 80x25 page: every prompt of a command-line run
# and of the dialogue is in sight while it waits, and below 80x24 the last
# row asks for an 80x25 window.
# A size's command-line run and its dialogue run at once, as the cases
# SIZE_command and SIZE_dialogue, and both sizes at once, as the one case all.
# cases: all
TTY_SIZE=${3%_*}
source "$(dirname "$0")/tty_lib.sh"
notice="wants an 80x25 window"
expect_notice() {
    if [ "$TTY_SIZE" = 80x24 ]; then
        screen_text | grep -qF "$notice" && fail "an 80x24 terminal is asked to grow"
    else
        expect_row "${TTY_SIZE#*x}" "$notice"
    fi
}

[ "$CASE" = all ] && concurrently 80x24 60x20
case "${CASE#"$TTY_SIZE"}" in
"") concurrently "${CASE}_command" "${CASE}_dialogue" ;;
_command)
    # The "$" prompt on page row 25.
    start BLT Y
    wait_for '"$" to continue' 10 || finish
    expect_notice
    literal '$'
    wait_for "BLT Files made!" 20 || finish
    ;;
_dialogue)
    # Each question while it waits for its answer.
    start
    wait_for '"$" to continue' 10 || finish
    literal '$'
    wait_for "Please enter text file to convert :" 5 || finish
    literal BLT; keys Enter
    wait_for "Please enter the bulletin file to create :" 5 || finish
    literal NEWS; keys Enter
    wait_for "Do you wish a scroll stop at the end? (Y/N)" 5 || finish
    literal Y
    wait_for "Is this correct? (Y/N)" 5 || finish
    expect_notice
    literal Y
    wait_for "NEWS Files made!" 20 || finish
    ;;
esac
expect_exit 0
expect_terminal_restored
finish
