#!/usr/bin/env bash
# The dialogue of a run without arguments, in a real terminal.
# A case is a group of the cases below, run at once.
# cases: answers existing errors
source "$(dirname "$0")/tty_lib.sh"
case "$CASE" in
answers) concurrently full_job type_ahead editing lower_case empty_name wrapped ;;
existing) concurrently decline keep_existing replace_existing ;;
errors) concurrently missing_input read_only_input read_only_bulletin ;;
esac

# Starts the dialogue, with the options given, and waits for its first prompt.
open_dialogue() {
    start_command "$(program) $* $(to_log)"
    wait_for '"$" to continue' 10 || finish
    literal '$'
    wait_for "Please enter text file to convert :" 5 || finish
}

# Types a line and Enter at the current prompt.
type_line() { literal "$1"; keys Enter; }

answer_names() {
    type_line "$1"
    wait_for "Please enter the bulletin file to create :" 5 || finish
    type_line "$2"
    wait_for "Do you wish a scroll stop at the end? (Y/N)" 5 || finish
}

confirm() {
    literal "$1"
    wait_for "Is this correct? (Y/N)" 5 || finish
    literal "$2"
}

expect_made() {
    wait_for "$1 Files made!" 20 || finish
    expect_exit 0
    expect_terminal_restored
    for s in G M A; do [ -s "$WORK/$1$s" ] || fail "$1$s not made"; done
}


case "$CASE" in
full_job)
    open_dialogue
    expect_at 10 23 "Please enter text file to convert :"
    type_line BLT
    expect_at 10 59 "BLT"
    wait_for "Please enter the bulletin file to create :" 5
    expect_at 12 20 "Please enter the bulletin file to create :"
    type_line NEWS
    wait_for "Do you wish a scroll stop at the end? (Y/N)" 5
    expect_at 14 20 "Do you wish a scroll stop at the end? (Y/N)"
    confirm Y Y
    expect_made NEWS
    tail -c 13 "$WORK/NEWSA" | cmp -s - <(printf 'Press a key\r\n') || fail "no scroll-stop line"
    ;;
type_ahead)
    # Typed at once: the first Y answers the scroll-stop question; the second,
    # typed before the confirmation was asked, is thrown away.
    open_dialogue
    literal $'BLT\rNEWS\rYY'
    wait_for "Is this correct? (Y/N)" 5 || finish
    sleep 1
    [ -e "$WORK/NEWSA" ] && fail "a key typed ahead answered the confirmation"
    literal Y
    expect_made NEWS
    tail -c 13 "$WORK/NEWSA" | cmp -s - <(printf 'Press a key\r\n') || fail "the typed-ahead Y did not answer the scroll stop"
    ;;
editing)
    open_dialogue
    literal "BLX"; keys BSpace; literal "T"; keys Enter
    wait_for "Please enter the bulletin file to create :" 5
    literal "WRONG"; keys Escape; sleep 0.3; literal "NEWZ"; keys C-h; literal "S"; keys Enter
    wait_for "Do you wish a scroll stop at the end? (Y/N)" 5
    [ "$(screen_row 12)" = "$(printf '%19s' '')Please enter the bulletin file to create : NEWS" ] ||
        fail "the edited name is not exactly NEWS on screen"
    confirm n y
    expect_made NEWS
    ;;
lower_case)
    open_dialogue
    answer_names BLT NEWS
    literal "x"; keys Enter; keys Up; sleep 0.5
    screen_text | grep -qF "Is this correct?" && fail "an ignored key answered the scroll-stop question"
    confirm n y
    expect_made NEWS
    tail -c 13 "$WORK/NEWSA" | cmp -s - <(printf 'Press a key\r\n') && fail "scroll-stop line despite n"
    ;;
decline)
    open_dialogue
    answer_names BLT NEWS
    confirm y n
    expect_exit 0 10
    expect_terminal_restored
    expect_at 18 30 "Is this correct? (Y/N)"
    ls "$WORK" | grep -q NEWS && fail "a file was made after N"
    ;;
keep_existing)
    printf 'old plain\r\n' > "$WORK/NEWSA"
    open_dialogue
    answer_names BLT NEWS
    confirm y y
    wait_for "Destination bulletin already exists" 5 || finish
    expect_row 1 "Destination bulletin already exists"
    expect_row 2 "Overwrite? (Y/N)"
    literal n
    expect_exit 0 10
    expect_terminal_restored
    [ "$(cat "$WORK/NEWSA")" = "$(printf 'old plain\r')" ] || fail "NEWSA changed after N"
    [ -e "$WORK/NEWSG" ] && fail "NEWSG made after N"
    ;;
replace_existing)
    printf 'old plain\r\n' > "$WORK/NEWSA"
    open_dialogue
    answer_names BLT NEWS
    confirm y y
    wait_for "Overwrite? (Y/N)" 5 || finish
    literal Y
    expect_made NEWS
    grep -q "old plain" "$WORK/NEWSA" && fail "NEWSA not replaced"
    ;;
missing_input)
    open_dialogue
    answer_names NOPE NEWS
    confirm y y
    wait_for "Trouble with NOPE" 10 || finish
    expect_exit 252
    expect_terminal_restored
    expect_reason "NOPE: cannot be opened: No such file or directory"
    ls "$WORK" | grep -q NEWS && fail "a bulletin file was made"
    ;;
wrapped)
    # --wrap goes with the dialogue: its text's paragraph of thirty words
    # flows into two rows of fifteen, on the preview and in the files.
    fifteen=$(printf 'word %.0s' {1..15})
    printf '%s%s\n' "$fifteen" "$fifteen" > "$WORK/PARA"
    open_dialogue --wrap
    answer_names PARA NEWS
    confirm n y
    wait_for "${fifteen}║" 10 || finish
    expect_made NEWS
    [ "$(LC_ALL=C grep -c "${fifteen}"$'\xba' "$WORK/NEWSA")" = 2 ] || fail "the paragraph is not two rows of NEWSA"
    ;;
empty_name)
    open_dialogue
    answer_names BLT ""
    confirm y y
    wait_for " Files made!" 20 || finish
    expect_exit 0
    for s in G M A; do [ -s "$WORK/$s" ] || fail "$s not made"; done
    ;;
read_only_input)
    chmod 444 "$WORK/BLT"
    unprivileged
    open_dialogue
    answer_names BLT NEWS
    confirm y y
    expect_made NEWS
    ;;
read_only_bulletin)
    printf 'old\r\n' > "$WORK/NEWSM"
    chmod 444 "$WORK/NEWSM"
    unprivileged
    open_dialogue
    answer_names BLT NEWS
    confirm y y
    wait_for "Trouble with NEWSM" 10 || finish
    screen_text | grep -qF "Overwrite?" && fail "a read-only bulletin file counted as existing"
    expect_exit 252
    [ "$(cat "$WORK/NEWSM")" = "$(printf 'old\r')" ] || fail "the read-only file changed"
    ;;
*)
    fail "unknown case $CASE"
    ;;
esac
finish
