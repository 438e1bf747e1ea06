#!/usr/bin/env bash
# The board's web copy: --html and --png beside the three bulletin files.
#   picture    NEWS.png is the very PNG Debian's ansilove draws of NEWS.ANS
#   sauce      with --sauce the page and the picture are of the bulletin up to its Ctrl-Z
#   unchanged  --html --png change no byte of the three bulletins
#   failure    a run that fails (a bulletin that cannot be made) leaves no web copy, the old one kept
#   late       a run whose page cannot be written publishes nothing: old bulletins, no web copy
#   late_page  the same for a page that fails while the rows are being made (a page larger than its bulletins)
#   no_thread  where no thread can be started (a user at its process limit) the run makes the same page itself
#   tall       a bulletin too tall for a picture (over 2,048 rows) ends the run the same way, with the reason
#   tallest    a bulletin of 2,048 rows gets its picture, 32,768 pixels tall, in at most 256 MiB
#   untouched  a text of more lines than a picture's rows is refused before any file is made
#   last_row   one row too many (the scroll-stop line's) is refused once it is made
#   wrapped    so are rows that long lines wrap into, though the lines are fewer
#   piped      so is a text read from a pipe, which can be read only once
# cases: picture sauce unchanged failure late late_page no_thread tall tallest untouched last_row wrapped piped
source "$(dirname "$0")/e2e_lib.sh"
export LC_ALL=C
# Every check here is one the rest depends on: a failure ends the script (stop).
command -v ansilove >/dev/null || stop "ansilove is not installed (tools/install-test-tools.sh)"
cp "$SRC/examples/BULLET.CFG" "$SRC/examples/NEWS" .

# The bulletins, or a page, with the title row's date and time masked.
clock='s/[0-9]{2}-[0-9]{2}-[0-9]{4}/MM-DD-YYYY/; s/[0-9]{2}:[0-9]{2}:[0-9]{2}/HH:MM:SS/'
masked() { for suffix in ANS MON ASC; do sed -E "$clock" "$1.$suffix"; done; }
# Old bulletins in place, and a check that they still are.
old_bulletins() { for suffix in ANS MON ASC; do echo old > NEWS.$suffix; done; }
expect_old_bulletins() {
    for suffix in ANS MON ASC; do [ "$(cat NEWS.$suffix)" = old ] || stop "NEWS.$suffix was replaced by a run that failed"; done
}
# A run with the options given, under a file-size limit of $1 KiB that the
# page outgrows: exit 27 (a file too large), the page named, nothing published.
expect_page_too_large() {
    (ulimit -f "$1" && "$BIN" --batch "${@:2}" NEWS Y) 2> err
    status=$?
    [ "$status" = 27 ] || stop "exit $status, expected 27, a file too large ($(cat err))"
    grep -q 'NEWS.html: write failed' err || stop "the reason does not name NEWS.html: $(cat err)"
    expect_old_bulletins
    no_web_copy
}
# lines N [WIDTH]: a text of N lines, each WIDTH characters wide (default 6).
lines() { awk -v n="$1" -v w="${2:-6}" 'BEGIN { for (i = 0; i < n; i++) printf "%0*d\n", w, i }'; }
# A run with the options given refused for a picture too tall: exit 252,
# the reason, the old bulletins kept, no web copy.
expect_too_tall() {
    "${PREFIX[@]}" "$RUN_BIN" --batch "$@" 2> err
    status=$?
    [ "$status" = 252 ] || stop "exit $status, expected 252 ($(tail -1 err))"
    grep -qx 'placardsmith: NEWS.png: a picture is drawn of at most 2,048 rows (32,768 pixels), and the bulletin has more; --html puts a bulletin of any length on the web' err ||
        stop "no reason for NEWS.png: $(tail -1 err)"
    expect_old_bulletins
    no_web_copy
}
# No new web copy: no picture, the page absent or the old one.
no_web_copy() {
    [ ! -e NEWS.png ] || stop "a picture was published"
    [ ! -e NEWS.html ] || [ "$(cat NEWS.html)" = old ] || stop "a page was published"
    ls -A | grep -q '^\.placardsmith-' && stop "new files left behind: $(ls -A)"
    return 0
}

case "$CASE" in
picture)
    "$BIN" --batch --html --png NEWS Y || stop "the run ended with $?"
    ansilove -q -o ansilove.png NEWS.ANS > /dev/null || stop "ansilove could not render NEWS.ANS"
    cmp NEWS.png ansilove.png || stop "NEWS.png is not what ansilove draws of NEWS.ANS"
    ;;
sauce)
    "$BIN" --batch --sauce --html --png NEWS Y || stop "the run ended with $?"
    head -c "$(grep -abo $'\x1a' NEWS.ANS | tail -1 | cut -d: -f1)" NEWS.ANS > BARE.ANS
    ansilove -q -o bare.png BARE.ANS > /dev/null || stop "ansilove could not render BARE.ANS"
    cmp NEWS.png bare.png || stop "NEWS.png is not the picture of the bulletin without its SAUCE record"
    grep -q 'SAUCE00' NEWS.html && stop "the page shows the SAUCE record"
    grep -B1 '^</main>$' NEWS.html | head -1 | grep -q '>\[Press any key to continue\] *</span></div>$' ||
        stop "the page does not end with the scroll-stop line"
    ;;
unchanged)
    mkdir plain web
    cp BULLET.CFG NEWS plain/
    cp BULLET.CFG NEWS web/
    (cd plain && "$BIN" --batch NEWS Y) || stop "the plain run ended with $?"
    (cd web && "$BIN" --batch --html --png NEWS Y) || stop "the web run ended with $?"
    [ -s web/NEWS.html ] && [ -s web/NEWS.png ] || stop "no web copy: $(ls web)"
    cmp <(cd plain && masked NEWS) <(cd web && masked NEWS) || stop "the bulletins differ with --html --png"
    ;;
failure)
    echo old > NEWS.html
    mkdir NEWS.MON
    "$BIN" --batch --html --png NEWS Y 2> err
    status=$?
    [ "$status" = 252 ] || stop "exit $status, expected 252 ($(cat err))"
    grep -q 'NEWS.MON' err || stop "the reason does not name NEWS.MON: $(cat err)"
    no_web_copy
    ;;
late)
    old_bulletins
    # The bulletins (2-3 KB) fit under the limit, the page (over 5 KB) does not.
    expect_page_too_large 4 --html --png
    ;;
late_page)
    old_bulletins
    # Lines of medium shade (one byte in a bulletin, three in the page): the
    # bulletins (about 250 KB) fit under the limit, the page (about 500 KB)
    # outgrows it while the rows are still being made.
    awk 'BEGIN { for (i = 0; i < 2000; i++) { for (j = 0; j < 70; j++) printf "\342\226\222"; print "" } }' > NEWS
    expect_page_too_large 350 --html
    ;;
no_thread)
    mkdir threaded alone
    cp BULLET.CFG NEWS threaded/
    cp BULLET.CFG NEWS alone/
    (cd threaded && "$BIN" --batch --html NEWS Y) || stop "the run ended with $?"
    unprivileged
    # The sanitizer build's leak check needs a process of its own at the end,
    # which the limit refuses: it is left out of this one run.
    (cd alone && ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
        "${PREFIX[@]}" bash -c 'ulimit -u 1 && exec "$0" --batch --html NEWS Y' "$RUN_BIN") ||
        stop "the run at the process limit ended with $?"
    cmp <(sed -E "$clock" threaded/NEWS.html) <(sed -E "$clock" alone/NEWS.html) ||
        stop "the page made without a thread differs"
    ;;
tall)
    old_bulletins
    lines 62500 > NEWS
    expect_too_tall --html --png NEWS
    ;;
tallest)
    # The three rows above the text, five below it and the scroll-stop line.
    lines 2039 > NEWS
    /usr/bin/time -f %M -o peak "$BIN" --batch --png NEWS Y || stop "the run ended with $?"
    ansilove -q -o ansilove.png NEWS.ANS > /dev/null || stop "ansilove could not render NEWS.ANS"
    cmp NEWS.png ansilove.png || stop "NEWS.png is not what ansilove draws of NEWS.ANS"
    height=$(od -An -tu1 -j20 -N4 NEWS.png | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
    [ "$height" = 32768 ] || stop "the picture is $height pixels tall, not 32,768"
    [ "$(cat peak)" -le $((256 * 1024)) ] || stop "the run took $(cat peak) KiB at its peak, over 256 MiB"
    ;;
untouched)
    # The user may make no file in the folder: a refusal after the first
    # file made would say it could not be made.
    old_bulletins
    lines 2041 > NEWS
    unprivileged
    chmod 555 .
    expect_too_tall --png NEWS Y
    ;;
last_row)
    old_bulletins
    lines 2040 > NEWS
    expect_too_tall --html --png NEWS Y
    ;;
wrapped)
    # Lines of 170 characters: three rows of the picture each.
    old_bulletins
    lines 700 170 > NEWS
    expect_too_tall --png NEWS Y
    ;;
piped)
    old_bulletins
    rm NEWS
    mkfifo NEWS
    lines 100000 > NEWS &
    # A writer the run never reads from is stopped at the end.
    AT_EXIT+=("kill $! 2> /dev/null")
    expect_too_tall --png NEWS Y
    ;;
esac
echo "ok: $CASE"
finish
