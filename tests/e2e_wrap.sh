#!/usr/bin/env bash
# --wrap as a SysOp's script runs it on a text written in a Linux editor.
#   copies  the web page and --check see the flowed rows: no row past column
#           80, where the same text without --wrap pushes the frame out
#   memory  a paragraph of 64 MiB, one line, flows in the memory of a short
#           text (the peak within 1 MiB of the example's)
# cases: copies memory
source "$(dirname "$0")/e2e_lib.sh"
fixture
fifteen=$(printf 'word %.0s' {1..15})

case "$CASE" in
copies)
    printf '%s%s\n' "$fifteen" "$fifteen" > PARA
    run PARA
    expect_code 0
    "$BIN" --check PARAG > "$LOG/check" 2>&1
    [ $? = 1 ] && grep -q "\[wide\]" "$LOG/check" || fail "without --wrap the row is not wide: $(cat "$LOG/check")"
    run -w --html PARA
    expect_code 0
    expect_quiet
    "$BIN" --check PARAG > "$LOG/check" 2>&1 || fail "--check of the flowed bulletin warns: $(cat "$LOG/check")"
    grep -q "\[wide\]" "$LOG/check" && fail "a flowed row is wide: $(cat "$LOG/check")"
    # Each flowed row's text whole, its frame glyph (drawn, with no text of its own) right after it.
    [ "$(grep -c "${fifteen}</span><i></i></div>" PARA.html)" = 2 ] || fail "the page does not hold the two flowed rows"
    ;;
memory)
    command -v /usr/bin/time >/dev/null || stop "GNU time is not installed (tools/install-test-tools.sh)"
    yes word | head -c 64M | tr '\n' ' ' > BIG
    echo >> BIG
    peak() { /usr/bin/time -f %M -o "$LOG/peak" "$BIN" --batch --wrap "$1" 2> "$LOG/err" && cat "$LOG/peak"; }
    small=$(peak BLT) || stop "the example did not run: $(cat "$LOG/err")"
    large=$(peak BIG) || stop "the paragraph did not run: $(cat "$LOG/err")"
    [ $((large - small)) -le 1024 ] || fail "the paragraph's peak is $large KiB, the example's $small KiB"
    # Seventy-five bytes of the text a row: every full row but the last.
    rows=$(LC_ALL=C grep -c "^ "$'\xba'" ${fifteen}"$'\xba\r$' BIGA)
    [ "$rows" -ge $((64 * 1024 * 1024 / 75 - 1)) ] || fail "the paragraph gave $rows rows of fifteen words"
    ;;
*)
    fail "unknown case $CASE"
    ;;
esac
finish
