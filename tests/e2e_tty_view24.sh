#!/usr/bin/env bash
# --view and the dialogue in the two sizes terminals open at, 80x24 and
# 80x25: every line of a long bulletin is on show at some pause, the
# overwrite question is seen with the line that says what it is about, and
# after the viewing (its end, q, Esc, Ctrl-C) the shell's prompt starts at
# column 1 of an empty row below what was shown; the prompts show a SAUCE
# record's code page 437 letters and keep their keys whole.
# cases: lines_80x24 lines_80x25 wrapping_80x24 wrapping_80x25 overwrite_80x24 overwrite_80x25 leave_80x24 leave_80x25 sauce_80x24 sauce_80x25
TTY_SIZE=${3##*_}
source "$(dirname "$0")/tty_lib.sh"
KIND=${CASE%_*}
ROWS=${TTY_SIZE#*x}
MORE="-- any key: more, q: stop"

# A bulletin of 60 lines, Line 1 to Line 60, made by the program itself (with
# the options given after the kind); with "wrapping", every third line so long
# that its row wraps once or twice.
make_bulletin() {
    local tail=""
    [ "${1:-}" = wrapping ] && tail=$(printf '%*s' 140 '' | tr ' ' '=')
    for n in $(seq 1 60); do
        if [ $((n % 3)) = 0 ]; then printf 'Line %d %s\r\n' "$n" "${tail:0:$((n * 2))}"; else printf 'Line %d\r\n' "$n"; fi
    done > "$WORK/LONG"
    (cd "$WORK" && "$BIN" --batch "${@:2}" LONG > /dev/null 2>&1) || fail "the bulletin was not made"
}

# An interactive shell in the terminal, its prompt "PROMPT> ".
start_shell() {
    tmux -S "$TMUX_SOCKET" -f /dev/null new-session -d -x "${TTY_SIZE%x*}" -y "$ROWS" -s main "bash --norc --noprofile"
    keys "cd $(printf '%q' "$WORK"); PS1='PROMPT> '" Enter
}

# The command typed at the shell's prompt on a clear screen.
run_in_shell() {
    keys "clear" Enter
    for _ in $(seq 1 25); do [ "$(screen_text | tr -d ' \n')" = "PROMPT>" ] && break; sleep 0.2; done
    keys "$1" Enter
}

cursor() { tmux -S "$TMUX_SOCKET" display -p -t main '#{cursor_x} #{cursor_y}'; }

# The shell's prompt back at column 1 of a row that holds nothing else, the
# row above it holding ABOVE.
expect_prompt_below() {
    local above=$1 waited=0 x y line
    for waited in $(seq 1 50); do
        read -r x y <<<"$(cursor)"
        line=$(screen_row $((y + 1)))
        [ "${line% }" = "PROMPT>" ] && [ "$x" = 8 ] && break
        sleep 0.2
    done
    [ "${line% }" = "PROMPT>" ] || { fail "the prompt's row is '$line'"; return; }
    [ "$x" = 8 ] || fail "the cursor is at column $((x + 1)) after the prompt"
    [[ "$(screen_row "$y")" == *"$above"* ]] || fail "row $y above the prompt is '$(screen_row "$y")', expected '$above'"
}

case "$KIND" in
lines | wrapping)
    make_bulletin "$KIND"
    start --view LONGG
    seen=""
    for page in $(seq 1 10); do
        # The next pause, or the end.
        for _ in $(seq 1 50); do
            [ -f "$WORK/.exit" ] || screen_text | grep -qF -- "$MORE" && break
            sleep 0.2
        done
        [ -f "$WORK/.exit" ] && break
        screen=$(screen_text)
        seen+=$(grep -o 'Line [0-9]*' <<<"$screen")$'\n'
        # The prompt stands on the host's last row.
        [[ "$(screen_row "$ROWS")" == *"$MORE"* ]] || fail "page $page: the prompt is not on row $ROWS"
        keys x
        for _ in $(seq 1 25); do [ "$(screen_text)" != "$screen" ] && break; sleep 0.2; done
    done
    expect_exit 0
    seen+=$(screen_text | grep -o 'Line [0-9]*')
    for n in $(seq 1 60); do
        grep -qx "Line $n" <<<"$seen" || fail "Line $n was never shown"
    done
    ;;
overwrite)
    printf 'Hello world\r\n' > "$WORK/BLT"
    printf 'old\r\n' > "$WORK/NEWSA"
    start
    wait_for '"$" to continue' 10 || finish
    literal '$'
    wait_for "Please enter text file to convert :" 5 || finish
    # Typed ahead, the names and the scroll stop answer their questions.
    literal $'BLT\rNEWS\rY'
    wait_for "Is this correct? (Y/N)" 5 || finish
    literal Y
    wait_for "Overwrite? (Y/N)" 5 || finish
    expect_row 1 "Destination bulletin already exists"
    expect_row 2 "Overwrite? (Y/N)"
    literal N
    expect_exit 0
    [ "$(cat "$WORK/NEWSA")" = $'old\r' ] || fail "the bulletin was replaced"
    ;;
leave)
    make_bulletin
    for n in $(seq 1 24); do printf 'Row %d\r\n' "$n"; done > "$WORK/FULL"
    printf 'Row 25' >> "$WORK/FULL"  # the page's last row, no line end after it
    printf 'Short 1\r\nShort 2\r\n' > "$WORK/SHORT"
    start_shell
    for ending in q Escape C-c; do
        run_in_shell "$(printf '%q' "$BIN") --view LONGG"
        wait_for "$MORE" 10 || break
        keys "$ending"
        # The pager's prompt gives way to the shell's, on the row it stood on.
        expect_prompt_below "Line"
        screen_text | grep -qF -- "$MORE" && fail "$ending: the pager's prompt stayed"
    done
    run_in_shell "$(printf '%q' "$BIN") --view SHORT"
    expect_prompt_below ""
    screen_text | grep -q "Short 2" || fail "the short file is not on show"
    run_in_shell "$(printf '%q' "$BIN") --view FULL"
    if [ "$ROWS" = 24 ]; then  # 25 rows: one pause, with Row 24 under the prompt
        wait_for "$MORE" 10 || finish
        expect_row 23 "Row 23"
        keys x
    fi
    expect_prompt_below "Row 25"
    ;;
sauce)
    # Names of a UTF-8 BULLET.CFG, code page 437 letters 80h-9Fh in the
    # record; the end's prompt is too long for 80 columns: the end of its
    # SAUCE part gives way, not its keys.
    config_line 9 "Café Nocturne BBS de Zürich"
    config_line 10 "Renée Dupré"
    make_bulletin plain --sauce
    start --view LONGG LONGA
    wait_for "$MORE" 10 || finish
    [ "$(screen_row "$ROWS")" = ' LONGG "Café Nocturne BBS de Zürich" by Renée Dupré -- any key: more, q: stop' ] ||
        fail "the prompt is '$(screen_row "$ROWS")'"
    for _ in $(seq 1 10); do
        screen=$(screen_text)
        grep -qF "End of LONGG" <<<"$screen" && break
        keys x
        for _ in $(seq 1 25); do [ "$(screen_text)" != "$screen" ] && break; sleep 0.2; done
    done
    expect_row "$ROWS" ' End of LONGG "Café Nocturne BBS de Zürich" b... -- any key: next file, q: stop'
    [ "$(screen_row "$ROWS" | wc -m)" -le 81 ] || fail "the end's prompt is wider than 80 columns"
    keys q
    expect_exit 0
    ;;
esac
finish
