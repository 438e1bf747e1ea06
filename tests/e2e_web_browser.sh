#!/usr/bin/env bash
# The web page laid out and drawn by a real browser (Debian's chromium,
# headless), against the picture Debian's ansilove draws of the same colour
# bulletin:
#   layout       the frame's right edge straight (the last glyph of every
#                frame row at one x, 79 cells from the left edge) and the rows
#                evenly spaced, one font size apart
#   pixels       the page cropped to the bulletin differs from the picture in
#                at most 2% of its pixels at device scale 1, and from the
#                picture scaled 2x (nearest neighbour) in at most 3% at scale 2
#   glyphs       the same of a bulletin of every glyph of code page 437 that
#                both draw as a glyph
#   zoom         at scales between whole ones the frame's lines join: no
#                device row down the left double line, and no column across
#                the top border's first line, without the frame's colour
#   line_height  the same under a reader's own line height, which leaves the
#                picture's pixels as they are
#   words        what a screen reader reads (the text outside aria-hidden) is
#                the plain bulletin's text without its frame, row for row;
#                selecting and copying the bulletin gives the plain bulletin
#                without the frame (drawn, not text); the page's language,
#                its title (the board's name) and its description
# The page has no script of its own: a copy of it gets a measuring one,
# whose figures the browser's dump of the page carries out.
# cases: layout pixels glyphs zoom line_height words
source "$(dirname "$0")/e2e_lib.sh"
export LC_ALL=C
# Every check here is one the rest depends on: a failure ends the script (stop).
command -v chromium >/dev/null || stop "chromium is not installed (tools/install-test-tools.sh)"
cp "$SRC/examples/BULLET.CFG" "$SRC/examples/NEWS" .
"$BIN" --batch --html NEWS Y || stop "the run ended with $?"
grep -q '<script' NEWS.html && stop "the page has a script of its own"
# The example's frame colour (light cyan) and the rows its frame spans.
frame=55ffff
rows=$(grep -c '^<div>' NEWS.html)

sandbox=()
[ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)
# chromium ARGS... PAGE: the browser on a page of the work folder, in a profile of its own.
browse() {
    local profile
    profile=$(mktemp -d "$WORK/profile.XXXXXX")
    timeout 120 chromium --headless --disable-gpu --no-first-run --disable-background-networking \
        --disable-component-update --disable-sync "${sandbox[@]}" --user-data-dir="$profile" "${@:1:$#-1}" \
        "file://$WORK/${*: -1}" 2> "$LOG/chromium.log" || stop "chromium ended with $? ($(tail -3 "$LOG/chromium.log"))"
}
# shot PAGE PNG SCALE: a screenshot of the whole bulletin and its margin at the device scale.
shot() {
    browse --hide-scrollbars --run-all-compositor-stages-before-draw --virtual-time-budget=5000 \
        --force-device-scale-factor="$3" --window-size=672,$((rows * 16 + 32)) \
        --screenshot="$WORK/$2" "$1" > /dev/null
    [ -s "$2" ] || stop "chromium made no screenshot of $1 at scale $3"
}
# The picture of the colour bulletin, as ansilove draws it (what --png writes).
picture() {
    command -v ansilove >/dev/null || stop "ansilove is not installed (tools/install-test-tools.sh)"
    [ -x "${PNG_PIXELS:-}" ] || stop "png-pixels was not built (libpng-dev; tools/install-test-tools.sh)"
    ansilove -q -o "$2" "$1" > /dev/null || stop "ansilove could not draw $1"
}
# alike SHOT PICTURE SCALE PERCENT: the bulletin in the shot (16 pixels in
# at scale 1) differs from the picture scaled in at most PERCENT% of its pixels.
alike() {
    local figures
    figures=$("$PNG_PIXELS" differ "$1" "$2" $((16 * $3)) $((16 * $3)) "$3") || stop "png-pixels: $figures"
    read -r differing total <<< "$figures"
    echo "$1 at scale $3: $differing of $total pixels differ from $2"
    [ $((differing * 100)) -le $((total * $4)) ] || stop "$1 at scale $3: $differing of $total pixels differ from $2, over $4%"
}
# like_picture PAGE PICTURE: the page's screenshots at device scales 1 and
# 2 against the picture: at most 2% and 3% of their pixels differ.
like_picture() {
    shot "$1" "${1%.html}1.png" 1
    alike "${1%.html}1.png" "$2" 1 2
    shot "$1" "${1%.html}2.png" 2
    alike "${1%.html}2.png" "$2" 2 3
}
# joined SHOT SCALE: the example's frame unbroken in the shot. The left
# double line's first stroke (CSS x 26-28, 2 pixels into column 1) down
# the title row to the last body row (rows 2 to the one above the bottom
# border), and the top border's first line (CSS y 21-22) across columns 3 to
# 78: each device row (column) of the band holds the frame's colour.
joined() {
    local s=$2 box gaps
    box=$(awk -v s="$s" -v rows="$rows" 'function floor(x) { return int(x) } function ceil(x) { return x == int(x) ? x : int(x) + 1 }
        BEGIN { print floor(26 * s), ceil(32 * s), ceil(28 * s), floor((16 + (rows - 4) * 16) * s),
                      ceil(32 * s), floor(21 * s), floor(640 * s), ceil(22 * s) }')
    read -r x0 y0 x1 y1 hx0 hy0 hx1 hy1 <<< "$box"
    gaps=$("$PNG_PIXELS" gaps "$1" "$x0" "$y0" "$x1" "$y1" "$frame" rows) || stop "png-pixels: $gaps"
    [ "$gaps" = 0 ] || stop "$1 at scale $s: $gaps device rows of the left frame line without its colour"
    gaps=$("$PNG_PIXELS" gaps "$1" "$hx0" "$hy0" "$hx1" "$hy1" "$frame" columns) || stop "png-pixels: $gaps"
    [ "$gaps" = 0 ] || stop "$1 at scale $s: $gaps device columns of the top border without its colour"
}
# with_style PAGE STYLE COPY: the page with a style of its own after the page's.
with_style() { STYLE="$2" awk '/^<\/head>$/ { print "<style>" ENVIRON["STYLE"] "</style>" } { print }' "$1" > "$3"; }
# measured PAGE SCRIPT: the page with the script, run in the browser once
# its font is loaded; what it wrote into the element "measure", its lines
# ("\u241e", the record separator's symbol, apart).
measured() {
    MEASURE="<script>document.fonts.ready.then(() => {$2});</script>" awk '/^<\/body>$/ { print ENVIRON["MEASURE"] } { print }' "$1" > measured.html
    browse --run-all-compositor-stages-before-draw --virtual-time-budget=5000 --dump-dom measured.html > dom.html
    grep -o 'id="measure">[^<]*' dom.html | sed 's/^id="measure">//' |
        sed 's/&nbsp;/\xc2\xa0/g; s/&lt;/</g; s/&gt;/>/g; s/&quot;/"/g; s/&amp;/\&/g; s/\xe2\x90\x9e/\n/g' > measure.txt
    [ -s measure.txt ] || stop "the browser measured nothing ($(tail -3 "$LOG/chromium.log"))"
}
report='const out = document.createElement("output"); out.id = "measure"; out.textContent = lines.join("\u241e");
document.body.appendChild(out);'
# The plain bulletin as UTF-8, a row a line.
iconv -f CP437 -t UTF-8 NEWS.ASC | sed 's/\r$//' > plain.txt

case "$CASE" in
layout)
    # For every row: its top, the right edge of its last glyph that is not
    # blank, that glyph's column and code point, and a cell's width (the
    # page is 80 cells wide). A cell is a character of the row's text, or a
    # drawn glyph's element, its glyph in its class (c1═f, or ═), or with no
    # class the page's own, which its style names.
    measured NEWS.html '
const main = document.querySelector("main");
const cell = main.getBoundingClientRect().width / 80;
const left = main.getBoundingClientRect().left;
const own = document.querySelector("style").textContent.match(/main i:not\(\[class\]\)::before\{content:"(.)"/);
const drawn = (name) => name.length === 0 ? own[1] : name.length === 1 ? name : name[2];
const cellsOf = (node, cells) => {
  if (node.nodeType === Node.TEXT_NODE) {
    for (let i = 0; i < node.data.length; ++i) {
      const r = document.createRange(); r.setStart(node, i); r.setEnd(node, i + 1);
      cells.push({glyph: node.data[i], right: r.getBoundingClientRect().right});
    }
  } else if (node.localName === "i") {
    cells.push({glyph: drawn(node.className), right: node.getBoundingClientRect().right});
  } else {
    for (const child of node.childNodes) cellsOf(child, cells);
  }
  return cells;
};
const lines = [...main.querySelectorAll("div")].map((row) => {
  const cells = cellsOf(row, []);
  let last = cells.length - 1;
  while (last >= 0 && /[ \u00a0]/.test(cells[last].glyph)) --last;
  return [row.getBoundingClientRect().top, last >= 0 ? cells[last].right - left : 0, last + 1,
          last >= 0 ? cells[last].glyph.codePointAt(0) : 0, cell].join(" ");
});'"$report"
    # A frame row ends at column 79 with a right-hand frame glyph: ╗ ║ ╣ ╝.
    awk '
        { top[NR] = $1; right[NR] = $2; column[NR] = $3; glyph[NR] = $4; width = $5 }
        function off(a, b) { return a > b ? a - b : b - a }
        END {
            if (NR < 20) { print "FAIL: only " NR " rows laid out"; exit 1 }
            edge = 79 * width
            for (i = 1; i <= NR; ++i) {
                if (column[i] != 79 || (glyph[i] != 9559 && glyph[i] != 9553 && glyph[i] != 9571 && glyph[i] != 9565)) continue
                ++frame
                if (off(right[i], edge) > 0.5) { printf "FAIL: row %d ends at %.2f px, the frame at %.2f px\n", i, right[i], edge; exit 1 }
            }
            if (frame != NR - 3) { print "FAIL: " frame " frame rows of " NR ", expected " NR - 3; exit 1 }
            step = (top[NR] - top[1]) / (NR - 1)
            if (off(step, 16) > 0.5) { printf "FAIL: rows %.2f px apart, the font is 16 px\n", step; exit 1 }
            for (i = 2; i <= NR; ++i)
                if (off(top[i] - top[i - 1], step) > 0.5) { printf "FAIL: row %d starts %.2f px below row %d\n", i, top[i] - top[i - 1], i - 1; exit 1 }
            printf "ok: %d rows %.2f px apart, %d frame rows ending at %.2f px\n", NR, step, frame, edge
        }' measure.txt || exit 1
    ;;
pixels)
    picture NEWS.ANS NEWS.png
    like_picture NEWS.html NEWS.png
    ;;
glyphs)
    # Every character but those that either draws as a control (NUL, BEL, BS,
    # TAB, LF, CR, SUB, ESC), in rows of 32, as code page 437 text.
    for code in $(seq 1 255); do
        case $code in 7 | 8 | 9 | 10 | 13 | 26 | 27) continue ;; esac
        printf "\\x$(printf %02x "$code")"
        [ $((code % 32)) = 31 ] && printf '\r\n'
    done > GLYPHS
    "$BIN" --batch --cp437 --html GLYPHS Y || stop "the run ended with $?"
    rows=$(grep -c '^<div>' GLYPHS.html)
    picture GLYPHS.ANS GLYPHS.png
    like_picture GLYPHS.html GLYPHS.png
    ;;
zoom)
    for scale in 1.1 1.25 1.33 1.5 1.75 2.5 3 4.4; do
        shot NEWS.html "zoom$scale.png" "$scale"
        joined "zoom$scale.png" "$scale"
    done
    echo "ok: the frame joins at every scale tried"
    ;;
line_height)
    picture NEWS.ANS NEWS.png
    for height in 1.5 2 24px 0.8; do
        with_style NEWS.html "*{line-height:$height !important}" "lines$height.html"
        shot "lines$height.html" "lines$height.png" 1
        alike "lines$height.png" NEWS.png 1 2
        joined "lines$height.png" 1
        shot "lines$height.html" "lines$height-zoomed.png" 1.33
        joined "lines$height-zoomed.png" 1.33
    done
    ;;
words)
    # The text outside aria-hidden row by row, the bulletin's selection as
    # copying takes it, then the language, the title and the description.
    measured NEWS.html '
const main = document.querySelector("main");
const lines = [...main.querySelectorAll("div")].map((row) => {
  let text = "";
  const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
  for (let node; (node = walker.nextNode());) if (!node.parentElement.closest("[aria-hidden=true]")) text += node.data;
  return "read " + text;
});
getSelection().selectAllChildren(main);
for (const line of getSelection().toString().split("\n")) lines.push("copied " + line);
lines.push("lang " + document.documentElement.lang, "title " + document.title,
           "description " + document.querySelector("meta[name=description]").content);'"$report"
    # A screen reader hears the words of each row in order, without a glyph
    # of the frame (U+2500-U+259F), blanks run together.
    squeeze() { perl -CSD -pe 's/[ \x{a0}]+/ /g; s/^ //; s/ $//'; }
    perl -CSD -pe 's/[\x{2500}-\x{259f}]//g' plain.txt | squeeze > words.expected
    sed -n 's/^read //p' measure.txt | squeeze > words.read
    cmp words.expected words.read || stop "what a screen reader reads is not the bulletin's words: $(diff words.expected words.read | head -5)"
    grep -q 'The Lighthouse BBS' words.read && grep -q 'Jane Doe, SysOp' words.read ||
        stop "the board's name or the SysOp row is not read"
    perl -CSD -ne 'exit 1 if /[\x{2500}-\x{259f}]/' words.read || stop "a frame glyph is read aloud"
    # The copy: each row of the plain bulletin, its lines and blocks
    # (U+2500-U+2590) left out, up to its last cell that shows anything.
    sed -n 's/^copied //p' measure.txt > copied.txt
    perl -CSD -pe 's/[\x{2500}-\x{2590}]//g' plain.txt > copy.expected
    cmp copy.expected copied.txt || stop "the copy is not the bulletin's text: $(diff copy.expected copied.txt | head -5)"
    grep -qx 'lang en' measure.txt || stop "the page has no language"
    grep -qx 'title The Lighthouse BBS' measure.txt || stop "the title does not name the board: $(grep '^title' measure.txt)"
    grep -qx 'description A bulletin of The Lighthouse BBS, as its callers see it' measure.txt ||
        stop "no description naming the board: $(grep '^description' measure.txt)"
    echo "ok: $(wc -l < words.read) rows read, the copy the bulletin's text, language, title and description"
    ;;
esac
finish
