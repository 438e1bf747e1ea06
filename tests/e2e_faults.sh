#!/usr/bin/env bash
# Faults and awkward input, run as a script runs the program: every one ends
# with its exit code and report, and the text file is left byte for byte as
# it was. (The failures of one batch run each are the table cases/reasons.txt.)
# The attended cases spend their time in the program's pauses: stdout runs
# stdout_full and stdout_closed at once, dialogue the dialogue_* cases.
# cases: stdout keys_end dialogue every_byte long_lines
source "$(dirname "$0")/e2e_lib.sh"
fixture

# attended KEYS ARGS...: an attended run, the keys piped in, standard output
# where the caller sends it; sets CODE and ERR.
attended() {
    local keys=$1
    shift
    CODE=0
    printf '%s' "$keys" | "${PREFIX[@]}" "$RUN_BIN" "$@" 2> "$LOG/err" || CODE=$?
    ERR=$(cat "$LOG/err")
}
# Row N of a bulletin, its CR LF included.
row() { sed -n "${1}p" "$2"; }

case "$CASE" in
stdout) concurrently stdout_full stdout_closed ;;
dialogue) concurrently dialogue_missing_text dialogue_unreadable_text ;;
stdout_full | stdout_closed)
    # Standard output is no terminal, so an attended run draws nothing there
    # (a full one does not fail it, a closed one catches no screen output).
    note BLT
    if [ "$CASE" = stdout_full ]; then attended '$' BLT > /dev/full; else attended '$' BLT >&-; fi
    expect_code 0
    [ -s "$LOG/err" ] && fail "report '$(cat "$LOG/err")' on a run that drew nothing"
    for f in BLTG BLTM BLTA; do
        [ -s "$f" ] || fail "$f not made"
        grep -q $'\e\[?25' "$f" && fail "screen output landed in $f"
    done
    ;;
keys_end)
    note BLT
    attended '' BLT > "$LOG/out"
    expect_code 254
    expect_stderr "keyboard input has ended"
    ;;
dialogue_missing_text | dialogue_unreadable_text)
    # A dialogue scripted on standard input reports why it ends, as the
    # command line does.
    if [ "$CASE" = dialogue_missing_text ]; then
        text=NOPE reason="NOPE: cannot be opened: No such file or directory"
    else
        text=BLT reason="BLT: cannot be opened: Permission denied"
        chmod 000 BLT
        unprivileged
    fi
    note BLT
    attended "\$$text"$'\r'NEWS$'\r'yy > "$LOG/out"
    expect_code 252
    expect_stderr "$reason"
    [ -s "$LOG/out" ] && fail "something was drawn on standard output, which is no terminal"
    ls | grep -q NEWS && fail "a bulletin file was made"
    ;;
every_byte)
    # Every byte but CR and Ctrl-Z (which end a line and the text) in one
    # line. Its LF comes before any CR, so the file has Unix line ends: the
    # LF ends the first line, whose TAB becomes blanks to column 17. The lone
    # high bytes are not UTF-8, so every other byte is carried unchanged.
    bytes() { local b; for b in $(seq "$1" "$2"); do [ "$b" = 13 ] || [ "$b" = 26 ] || printf "\\$(printf '%03o' "$b")"; done; }
    { bytes 0 255; printf '\r\n\0\0 tail\r\n'; } > BLT
    note BLT
    run BLT
    expect_code 0
    cmp -s <(row 4 BLTA) <(printf ' \xba '; bytes 0 8; printf '%66s\xba\r\n' '') || fail "row 4 does not carry the bytes unchanged"
    cmp -s <(row 5 BLTA) <(printf ' \xba '; bytes 11 255; printf '\xba\r\n') || fail "row 5 does not carry the bytes unchanged"
    cmp -s <(row 6 BLTA) <(printf ' \xba \0\0 tail%68s\xba\r\n' '') || fail "row 6 does not carry the NUL bytes"
    ;;
long_lines)
    for c in A B C; do head -c 100000 /dev/zero | tr '\0' "$c"; printf '\r\n'; done > BLT
    note BLT
    run BLT
    expect_code 0
    for n in 4 5 6; do [ "$(row "$n" BLTA | wc -c)" = 257 ] || fail "row $n is not cut to 255 characters"; done
    cmp -s <(row 5 BLTA) <(printf ' \xba '; head -c 252 /dev/zero | tr '\0' B; printf '\r\n') || fail "row 5 is not the B line's first 252 characters"
    [ "$(wc -l < BLTA)" = 11 ] || fail "BLTA has $(wc -l < BLTA) rows, expected 11"
    ;;
*)
    fail "unknown case"
    ;;
esac
expect_unchanged "the text file"
finish
