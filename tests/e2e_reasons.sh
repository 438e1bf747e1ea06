#!/usr/bin/env bash
# Every failure says why: each case is run with --batch and attended (keys
# piped, standard output to a file, so nothing may be drawn there), and ends
# with its exit code, nothing on standard output and one line on standard
# error that holds the words that matter.
# cases: missing_text unreadable_text text_directory read_only_text read_only_bulletin collide_text collide_config collide_bulletin missing_config unreadable_config read_only_config config_directory blank_after out_of_range color_name empty_line not_a_number keys_end
set -u
BIN=$1
CASE=$3
WORK=$(mktemp -d /tmp/placard-reasons.XXXXXX)
chmod 755 "$WORK"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
FAILED=0
fail() { echo "FAIL: $CASE: $*" >&2; FAILED=1; }

AS_NOBODY=(setpriv --reuid=65534 --regid=65534 --clear-groups)
PREFIX=()

config() { printf '%s\r\n' "$@" > BULLET.CFG; }
config_with_suffixes() { config 1 15 7 14 "$1" "$2" "$3" 1 "Test Board" "Jane Doe" "Press a key"; }
config_with_suffixes G M A
printf 'Hello world\r\n' > BLT
unprivileged() { chown -R 65534:65534 .; PREFIX=("${AS_NOBODY[@]}"); }

# check HOW CODE WORDS...: the last run ended with CODE, wrote nothing on
# standard output and one line holding every one of WORDS on standard error.
check() {
    local how=$1 code=$2 got err
    shift 2
    got=$(cat .code)
    err=$(cat .err)
    [ "$got" = "$code" ] || fail "$how: exit code $got, expected $code ($err)"
    [ -s .out ] && fail "$how: something was written to standard output"
    if [ "$code" != 0 ]; then
        [ "$(wc -l < .err)" = 1 ] || fail "$how: the report is not one line: '$err'"
        for word in "$@"; do [[ "$err" == *"$word"* ]] || fail "$how: report '$err' lacks '$word'"; done
    fi
}

# batch CODE WORDS... runs "placardsmith --batch ARGS" with standard input closed.
batch() {
    "${PREFIX[@]}" "$BIN" --batch "${ARGS[@]}" <&- > .out 2> .err
    echo $? > .code
    check batch "$@"
}

# attended KEYS CODE WORDS... runs "placardsmith ARGS" with the keys piped in.
attended() {
    local keys=$1
    shift
    printf "$keys" | "${PREFIX[@]}" "$BIN" "${ARGS[@]}" > .out 2> .err
    echo $? > .code
    check "attended, keys '$keys'" "$@"
}

# Both ways, with "$" as the keys.
both() { batch "$@"; attended '$' "$@"; }

ARGS=(BLT)
case "$CASE" in
missing_text)
    ARGS=(NOPE)
    both 252 "NOPE: cannot be opened: No such file or directory"
    ARGS=()
    attended '$NOPE\rNOPE\ryy' 252 "NOPE: cannot be opened: No such file or directory"
    ;;
unreadable_text)
    chmod 000 BLT; unprivileged
    both 252 "BLT: cannot be opened: Permission denied"
    ;;
text_directory)
    ARGS=(DIR); mkdir DIR
    both 252 "DIR: cannot be opened: Is a directory"
    ;;
read_only_text)
    # The text file is only read: the command line and the dialogue take it.
    chmod 444 BLT; unprivileged
    batch 0
    ARGS=()
    attended '$BLT\rBLT\ryyy' 0
    ;;
read_only_bulletin)
    printf 'old\r\n' > BLTM; chmod 444 BLTM; unprivileged
    both 252 "BLTM: cannot be created: Permission denied"
    ;;
collide_text)
    config_with_suffixes G "" A
    both 252 "BLT: would overwrite the text file BLT"
    ;;
collide_config)
    ARGS=(BULLET.CF); printf 'x\r\n' > BULLET.CF
    both 252 "BULLET.CFG: would overwrite BULLET.CFG"
    ;;
collide_bulletin)
    config_with_suffixes X X A
    both 252 "BLTX: would overwrite the bulletin file BLTX"
    ;;
missing_config)
    rm BULLET.CFG
    both 252 "BULLET.CFG: cannot be opened: No such file or directory"
    ;;
unreadable_config)
    chmod 000 BULLET.CFG; unprivileged
    both 252 "BULLET.CFG: cannot be opened: Permission denied"
    ;;
read_only_config)
    chmod 444 BULLET.CFG; unprivileged
    both 0
    ;;
config_directory)
    rm BULLET.CFG; mkdir BULLET.CFG
    both 252 "BULLET.CFG: cannot be opened: Is a directory"
    ;;
blank_after)
    config 1 15 "7 " 14 G M A 1 B S T
    both 253 'BULLET.CFG: line 3, the text colour, "7 "' "blank or tab after the number" \
        "a number from 0 to 15, leading blanks and a sign allowed, decimal or \$ and hexadecimal, nothing after it"
    ;;
out_of_range)
    config 1 '$10' 7 14 G M A 1 B S T
    both 253 'line 2, the frame colour, "$10" is out of range' "from 0 to 15"
    ;;
color_name)
    config 1 15 7 "Light Blue" G M A 1 B S T
    both 253 'line 4, the highlight colour, "Light Blue" is not a number' "its number, 9"
    ;;
empty_line)
    config 1 15 7 14 G M A
    both 253 'the file ends after line 7, so line 8, the border style, is missing' "from 0 to 4"
    ;;
not_a_number)
    # Shown in quotes: control characters as "?", at most 40 characters.
    config "$(printf '\033%045d' 0)" 15 7 14 G M A 1 B S T
    both 253 "line 1, the background colour, \"?$(printf '%039d' 0)...\" is not a number" "from 0 to 7"
    ;;
keys_end)
    # A batch run never reads a key, so keys that run out do not matter to it.
    batch 0
    attended '' 254 "keyboard input has ended"
    ;;
*)
    fail "unknown case"
    ;;
esac
exit "$FAILED"
