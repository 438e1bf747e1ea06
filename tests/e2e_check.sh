#!/usr/bin/env bash
# --check from the command line: the findings on standard output, one line
# each in the form compilers use, the exit code 0 for notes alone and 1 for a
# warning; the program's own bulletins of a clean run warned of nothing; the
# plain suffix taken from BULLET.CFG; a FIFO read as a file is; an endless
# device ended with its reason in bounded memory; standard input never read;
# names and bytes of the files shown without a control byte.
# cases: own_bulletins findings config_suffixes fifo endless stdin_untouched output_failure escaped_names
source "$(dirname "$0")/e2e_lib.sh"
export LC_ALL=C

# Every line of standard output is a finding: FILE:LINE:COLUMN: or FILE:,
# then the severity, the message and the kind.
expect_finding_lines() {
    local line
    while IFS= read -r line; do
        [[ "$line" =~ ^[^:]+(:[0-9]+:[0-9]+)?:\ (warning|note):\ .+\ \[[a-z0-9-]+\]$ ]] || fail "not a finding: $line"
    done < "$LOG/out"
}
expect_out() { grep -qF -- "$1" "$LOG/out" || fail "no '$1' among the findings: $(head -c 2000 "$LOG/out")"; }
expect_no_out() { grep -qF -- "$1" "$LOG/out" && fail "'$1' among the findings"; return 0; }

case "$CASE" in
own_bulletins)
    # A clean run's three files: notes alone (the colour and mono files' clear,
    # the missing record), and with --sauce not even that note.
    fixture
    run BLT Y
    run --check BLTG BLTM BLTA
    expect_code 0
    expect_finding_lines
    expect_no_out "warning:"
    expect_out "BLTG:1:13: note: ESC[2J clears the screen"
    expect_out "BLTM:1:13: note: ESC[2J clears the screen"
    run --sauce BLT Y
    run --check BLTG BLTM BLTA
    expect_code 0
    expect_no_out "[sauce]"
    [ "$(grep -c . "$LOG/out")" = 2 ] || fail "more than the two clears: $(cat "$LOG/out")"
    ;;
findings)
    # Art as editors write it: a row that fills column 80, a 256-colour
    # sequence, a pipe code; and a second file of notes alone.
    printf '\033[0m\033[2J\033[H%80s\r\n\033[38;5;196mred|07\r\n' x > ART.ANS
    printf 'plain text\r\n' > NOTES.ANS
    run --check ART.ANS NOTES.ANS
    expect_code 1
    expect_finding_lines
    expect_out "ART.ANS:1:91: warning: row 1 fills column 80, then CR LF"
    expect_out "ART.ANS:2:1: warning: ESC[38;5;196m: a 256-colour sequence"
    expect_out "ART.ANS:2:15: note: |07: a pipe colour code"
    expect_out "NOTES.ANS: note: no SAUCE record"
    [ -s "$LOG/err" ] && fail "standard error: $ERR"
    ;;
config_suffixes)
    # The fixture's plain suffix is A: BLTA is plain, and its escape a warning.
    fixture
    printf 'hi \033[1mthere\r\n' > BLTA
    run --check BLTA
    expect_code 1
    expect_out "BLTA:1:4: warning: ESC[1m: an escape sequence in a file meant to be plain"
    rm BULLET.CFG
    run --check BLTA
    expect_code 0
    expect_no_out "plain-escape"
    # A BULLET.CFG that cannot be read whole is said so, and the check goes on.
    printf 'x\r\n' > BULLET.CFG
    run --check BLTA
    expect_code 0
    expect_stderr "BULLET.CFG: line 1" "--check takes its plain and mono suffixes from it only once it reads whole"
    expect_finding_lines
    # -c names the configuration whose suffixes count, from another folder;
    # one that is missing is said so, as the current folder's missing is not.
    mkdir cfg
    fixture
    mv BULLET.CFG cfg/NEWS.CFG
    printf 'hi \033[1mthere\r\n' > BLTA
    run -c cfg/NEWS.CFG --check BLTA
    expect_code 1
    expect_out "BLTA:1:4: warning: ESC[1m: an escape sequence in a file meant to be plain"
    run --check --config=cfg/NONE BLTA
    expect_code 0
    expect_stderr "cfg/NONE: cannot be opened: No such file or directory" "--check takes its plain and mono suffixes"
    ;;
fifo)
    # A FIFO whose writer comes late is read as cat reads it, in pieces, to the
    # same findings as the file.
    printf '\033[2J%80s\r\n\033[?25l\r\n' x > ART.ANS
    run --check ART.ANS
    sed 's/^ART\.ANS/FIFO/' "$LOG/out" > expected
    mkfifo FIFO
    (sleep 1; cat ART.ANS) > FIFO &
    run --check FIFO
    expect_code 1
    cmp -s "$LOG/out" expected || fail "the FIFO's findings differ: $(diff "$LOG/out" expected | tr '\n' '|')"
    ;;
endless)
    # /dev/zero never ends: past 64 MiB it is refused, and the memory stays far
    # below that (a sanitizer's run-time reserves more for itself: a time limit).
    limit=(prlimit --as=40000000)
    ldd "$BIN" | grep -q 'libasan' && limit=(timeout 60)
    PREFIX=("${limit[@]}")
    run --check /dev/zero
    expect_code 252
    expect_stderr "/dev/zero: goes on past 64 MiB, more than any display file holds: not checked"
    [ -s "$LOG/out" ] && fail "findings of a file that was not checked"
    ;;
stdin_untouched)
    command -v strace > /dev/null || { fail "strace is not installed"; finish; }
    printf 'text\r\n' > ART.ANS
    printf 'keys' > keys
    # A sanitized build's leak check does not work under strace.
    ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=read,readv,pread64,preadv -o trace "$BIN" --check ART.ANS \
        < keys > out 2> err ||
        fail "exit code $?: $(cat err)"
    grep -qE '^[0-9]+ +(read|readv|pread64|preadv)\(0,' trace && fail "standard input was read: $(grep -E '\(0,' trace)"
    grep -qF "ART.ANS: note: no SAUCE record" out || fail "no findings: $(cat out)"
    ;;
output_failure)
    printf 'text\r\n' > ART.ANS
    code=0
    "$BIN" --check ART.ANS > /dev/full 2> err || code=$?
    [ "$code" = 28 ] || fail "exit code $code, expected 28: $(cat err)"
    grep -qF "standard output: write failed: error 28" err || fail "standard error: $(cat err)"
    ;;
escaped_names)
    # A name and sequences that would act on a terminal: written as \xHH.
    name=$'\033[31mRED.ANS'
    printf '\033]0;pwned\007\r\n' > "$name"
    run --check "$name"
    expect_code 1
    grep -q $'[\001-\010\013-\037\177]' "$LOG/out" && fail "a control byte on standard output: $(cat -v "$LOG/out")"
    expect_out '\x1b[31mRED.ANS:1:1: warning: ESC]0;pwned\x07: an OSC string'
    ;;
esac
finish
