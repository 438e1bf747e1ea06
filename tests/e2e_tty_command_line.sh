#!/usr/bin/env bash
# A command-line job in a real terminal: the title, keys typed during it
# discarded, the "$" prompt, the preview, the finish screen, the terminal
# given back, and the example's bulletins byte for byte.
source "$(dirname "$0")/tty_lib.sh"
start BLT Y
wait_for "BULLETIN FORMATTING UTILITY" 10 || finish
literal 'x$'
wait_for '"$" to continue' 10 || finish
expect_at 25 34 '"$" to continue'
sleep 1
[ -e "$WORK/BLTA" ] && fail "a key typed during the title started the job"
literal '$'
wait_for "Hello world" 5
wait_for "BLT Files made!" 15 || finish
expect_at 10 34 "BLT Files made!"
expect_at 11 32 "Thank you for using"
expect_at 12 33 "Placardsmith v1.1"
screen_colors | grep -q '44m' || fail "the finish screen is not blue"
expect_exit 0
expect_terminal_restored
# The same bytes as a batch run makes: the example's own.
expect_golden
finish
