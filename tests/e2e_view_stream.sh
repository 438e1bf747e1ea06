#!/usr/bin/env bash
# --view reads a file in pieces as it shows it: an endless file is paged or
# written out with the memory of a short one, a pipe or FIFO whose writer
# comes late is waited for as cat waits, and the SAUCE title is read ahead
# from a regular file only.
# cases: endless_text endless_paged late_pipe late_substitution fifo sauce_label
source "$(dirname "$0")/tty_lib.sh"
CASE=$3
# Far less than the file: the program must not hold what it has shown. A
# sanitizer's run-time reserves far more address space than that for itself,
# so a sanitized build gets a limit of time instead.
LIMIT="prlimit --as=40000000"
ldd "$BIN" | grep -q 'libasan' && LIMIT="timeout 20"

case "$CASE" in
endless_text)
    # /dev/zero has no Ctrl-Z and no end: the text goes on until its reader stops.
    $LIMIT "$BIN" --batch --view /dev/zero 2> "$WORK/err" | head -c 5000000 | wc -c > "$WORK/count"
    code=${PIPESTATUS[0]}
    [ "$code" = 32 ] || fail "exit code $code, expected 32 (the reader closed the pipe): $(cat "$WORK/err")"
    [ "$(cat "$WORK/count")" = 5000000 ] || fail "$(cat "$WORK/count") bytes written"
    ;;
endless_paged)
    start_command "printf 'xxxxxxxxxq' | $LIMIT $(printf '%q' "$BIN") --view /dev/zero"
    expect_exit 0 20
    ;;
late_pipe | late_substitution)
    printf 'Late row\r\n\032Hidden row\r\n' > "$WORK/LATE"
    if [ "$CASE" = late_pipe ]; then
        (sleep 1; cat "$WORK/LATE") | "$BIN" --batch --view /dev/stdin > "$WORK/out" 2> "$WORK/err" || fail "exit $?: $(cat "$WORK/err")"
    else
        "$BIN" --batch --view <(sleep 1; cat "$WORK/LATE") > "$WORK/out" 2> "$WORK/err" || fail "exit $?: $(cat "$WORK/err")"
    fi
    [ "$(cat "$WORK/out")" = "Late row" ] || fail "shown: $(cat -v "$WORK/out")"
    ;;
fifo)
    mkfifo "$WORK/FIFO"
    "$BIN" --batch --view "$WORK/FIFO" > "$WORK/out" 2> "$WORK/err" &
    viewer=$!
    sleep 1
    kill -0 "$viewer" 2> /dev/null || fail "the view did not wait for the FIFO's writer"
    printf 'From the FIFO\r\n' > "$WORK/FIFO"
    wait "$viewer" || fail "exit $?: $(cat "$WORK/err")"
    [ "$(cat "$WORK/out")" = "From the FIFO" ] || fail "shown: $(cat -v "$WORK/out")"
    ;;
sauce_label)
    # The prompt between two files names the first: with its SAUCE title and
    # author from a file, by its name alone from a pipe (the keys stay on the terminal).
    write_config
    cp "$SRC/examples/NEWS" "$WORK/NEWS"
    (cd "$WORK" && "$BIN" --batch --sauce NEWS Y) || fail "the bulletin was not made"
    start --view NEWSG NEWSA
    wait_for 'End of NEWSG "Test Board" by Jane Doe -- any key: next file, q: stop' 10
    keys q
    expect_exit 0
    stop_session
    start_command "$(printf '%q' "$BIN") --view <(cat NEWSG) NEWSA"
    wait_for 'End of /dev/fd/' 10
    screen_text | grep -qE 'End of /dev/fd/[0-9]+ -- any key: next file, q: stop' || fail "the pipe's label is not its name alone"

    keys q
    expect_exit 0
    ;;
esac
finish
