#!/usr/bin/env bash
# --view in a real terminal: a bulletin shows as its preview showed it, a
# long file stops before unseen rows scroll off and goes on with a key, q
# ends the viewing, a hostile file sends the terminal nothing but the
# renderer's own sequences, and the terminal is given back as it was.
# cases: same_as_preview paging hostile as_text unreadable
source "$(dirname "$0")/tty_lib.sh"
CASE=$3

case "$CASE" in
same_as_preview)
    cp "$SRC/examples/NEWS" "$WORK/NEWS"
    start NEWS
    wait_for '"$" to continue' 10 || finish
    literal '$'
    wait_for "Placardsmith v1.1" 10 || finish
    preview=$(screen_colors)
    expect_exit 0
    stop_session
    start --view NEWSA NEWSG
    wait_for "End of NEWSA" 10 || finish
    keys x
    wait_for "Placardsmith v1.1" 10 || finish
    expect_exit 0
    [ "$(screen_colors | head -22)" = "$(head -22 <<<"$preview")" ] || fail "the view differs from the preview"
    expect_terminal_restored
    ;;
paging)
    for n in $(seq 1 60); do printf 'Row %d\r\n' "$n"; done > "$WORK/LONG"
    start --view LONG
    wait_for "LONG -- any key: more, q: stop" 10 || finish
    expect_row 24 "Row 24"
    keys x
    wait_for "Row 48" 5 || finish
    expect_row 1 "Row 25"
    keys q
    expect_exit 0
    screen_text | grep -q "Row 50" && fail "q did not end the viewing"
    expect_terminal_restored
    ;;
hostile)
    {
        printf 'Title\e]0;owned\a clipboard\e]52;c;aGk=\a dcs\eP1$qm\e\\ dsr\e[6n\e[c\e[21t\r\n'
        printf 'C1 \x9b6n \x9d0;x\x9c\r\n'
        for byte in $(seq 0 255); do printf "\\x$(printf %02x "$byte")"; done
        printf '\r\n'
    } > "$WORK/HOSTILE"
    tmux -S "$TMUX_SOCKET" -f /dev/null new-session -d -x 80 -y 25 -s main "bash --norc --noprofile"
    tmux -S "$TMUX_SOCKET" pipe-pane -o -t main "cat > $(printf '%q' "$WORK/sent")"
    keys "cd $(printf '%q' "$WORK") && stty -g > .stty-before; $(program) --view HOSTILE; echo \$? > .exit.tmp; stty -g > .stty-after; mv .exit.tmp .exit" Enter
    expect_exit 0
    sleep 0.5
    # Every escape sequence is one the renderer makes: colours, moves, clears,
    # the cursor (the shell around the program adds its bracketed-paste mode).
    LC_ALL=C grep -aoE $'\e[^A-Za-z]*[A-Za-z]' "$WORK/sent" | LC_ALL=C grep -avE $'^\e\\[((\\?25[lh])|([0-9]+;[0-9]+H)|H|2J|0m|0(;[0-9]+)*m)$' |
        LC_ALL=C grep -av $'^\e\\[?2004[hl]$' > "$WORK/foreign"  # the shell's bracketed paste, not ours
    [ -s "$WORK/foreign" ] && fail "sequences not the renderer's: $(cat -v "$WORK/foreign" | head -5)"
    LC_ALL=C grep -aq $'\e\\]' "$WORK/sent" && fail "an OSC string reached the terminal"
    expect_terminal_restored
    ;;
as_text)
    # Without a terminal: the rows as UTF-8 lines with colour sequences alone,
    # the same glyphs as the plain bulletin (its hard space a blank).
    cp "$SRC/examples/NEWS" "$WORK/NEWS"
    (cd "$WORK" && "$BIN" --batch NEWS Y && "$BIN" --view NEWSG > view.txt) || fail "the runs failed"
    LC_ALL=C grep -aoE $'\e[^A-Za-z]*[A-Za-z]' "$WORK/view.txt" | LC_ALL=C grep -avE $'^\e\\[0(;[0-9]+)*m$' > "$WORK/foreign"
    [ -s "$WORK/foreign" ] && fail "sequences other than colours: $(cat -v "$WORK/foreign" | head -3)"
    sed $'s/\e\\[[0-9;]*m//g' "$WORK/view.txt" > "$WORK/glyphs.txt"
    iconv -f CP437 -t UTF-8 "$WORK/NEWSA" | sed -e $'s/\r$//' -e 's/\xc2\xa0/ /g' -e 's/ *$//' > "$WORK/plain.txt"
    cmp -s "$WORK/glyphs.txt" "$WORK/plain.txt" || fail "the text differs from the plain bulletin: $(diff "$WORK/glyphs.txt" "$WORK/plain.txt" | head -5)"
    ;;
unreadable)
    # A file that cannot be read is named with its reason; the next one is shown.
    printf 'Second file\r\n' > "$WORK/SECOND"
    CODE=0
    (cd "$WORK" && "$BIN" --view MISSING SECOND > out.txt 2> err.txt) || CODE=$?
    [ "$CODE" = 252 ] || fail "exit code $CODE, expected 252"
    grep -q "MISSING: cannot be opened: No such file or directory" "$WORK/err.txt" || fail "reason: $(cat "$WORK/err.txt")"
    grep -q "Second file" "$WORK/out.txt" || fail "the next file was not shown"
    ;;
esac
finish
