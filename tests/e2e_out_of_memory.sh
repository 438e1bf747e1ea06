#!/usr/bin/env bash
# Runs under a limit on their address space (ulimit -v), from below what the
# loader needs to start the program up to what a run needs: each ends with
# its new set made whole, or with exit code 12 and the one line that says
# memory ran out, the old set byte for byte as it was and nothing left
# behind; never with an abort or a core. A sanitizer's run-time reserves far
# more address space than these limits for itself: a sanitized build skips
# the script.
# cases: text png
source "$(dirname "$0")/e2e_lib.sh"
if ldd "$BIN" | grep -q libasan; then
    echo "a sanitized build cannot run under a limit on its address space: not tried" >&2
    finish
fi
fixture

OLD=(BLTG BLTM BLTA BLT.html BLT.png)
# Runs under each limit (KiB) from $1 to $2 in steps of $3, with the options
# that follow; each outcome's first line of standard error is counted in
# LOG/outcomes.
sweep() {
    local from=$1 to=$2 step=$3 limit name
    shift 3
    for ((limit = from; limit <= to; limit += step)); do
        for name in "${OLD[@]}"; do printf 'the old %s\r\n' "$name" > "$name"; done
        rm -f "$LOG/noted"
        note "${OLD[@]}"
        CODE=0
        (ulimit -v "$limit" -c 0 && exec "$BIN" --batch "$@" BLT) < /dev/null > /dev/null 2> "$LOG/err" || CODE=$?
        ERR=$(cat "$LOG/err")
        expect_no_leftovers
        case "$CODE" in
        0) for name in BLTG BLTM BLTA; do expect_complete "$name"; done ;;
        12) expect_stderr "placardsmith: " "out of memory" && expect_unchanged "under $limit KiB" ;;
        # The dynamic loader could not map the program's libraries, or set up
        # its first thread: the program never ran.
        127)
            [[ "$ERR" != placardsmith:* ]] || fail "exit 127 under $limit KiB: $ERR"
            expect_unchanged "under $limit KiB"
            ;;
        *) fail "under $limit KiB with $*: exit $CODE ($ERR)" ;;
        esac
        [ -n "$(find . -maxdepth 1 -name 'core*')" ] && fail "a core was left under $limit KiB"
        printf '%s %s\n' "$CODE" "$(head -1 "$LOG/err")" >> "$LOG/outcomes"
    done
}
# ran_out TEXT: some run ended for want of memory with TEXT in its reason.
ran_out() { grep -q "^12 .*$1" "$LOG/outcomes" || fail "no run ended with '$1': $(sort -u "$LOG/outcomes")"; }

case "$CASE" in
text)
    # A text larger than the run's buffers, with and without the web page's
    # thread; below some limit each run gets as far as its first allocation
    # that fails.
    big_text 20000 BLT
    sweep 2000 9000 250
    sweep 2000 9000 250 --html
    ran_out 'placardsmith: out of memory$'
    ;;
png)
    # libansilove and its fifty libraries loaded with too little room, then
    # a picture drawn with too little.
    "$BIN" --batch --png BLT > /dev/null 2>&1 || { echo "--png does not work here: not tried" >&2; finish; }
    # 2,000 lines: about the tallest bulletin a picture is drawn of.
    big_text 2000 BLT
    sweep 8000 200000 8000 --png
    ran_out 'libansilove.so.1 cannot be loaded: out of memory'
    ran_out 'BLT.png: libansilove could not draw the picture: out of memory'
    # Without a limit a library that cannot be mapped is not for want of
    # memory: one on a file system that forbids running code (root alone
    # can mount one).
    library=$(ldconfig -p | sed -n 's/^\tlibansilove\.so\.1 .* => //p' | head -1)
    mkdir noexec
    if [ -n "$library" ] && mount -t tmpfs -o noexec,size=4m tmpfs noexec 2> /dev/null; then
        AT_EXIT+=("umount $(printf '%q' "$WORK/noexec")")
        cp "$library" noexec/libansilove.so.1
        CODE=0
        LD_LIBRARY_PATH=$WORK/noexec "$BIN" --batch --png BLT 2> "$LOG/err" || CODE=$?
        ERR=$(cat "$LOG/err")
        expect_code 2
        [[ "$ERR" == *"cannot be loaded ("*"); install libansilove1"* ]] || fail "a library on a noexec mount: $ERR"
    else
        echo "no noexec mount could be made: the library that cannot be mapped is not tried" >&2
    fi
    ;;
esac
finish
