#!/usr/bin/env bash
# The web page laid out by a real browser (Debian's chromium, headless): the
# frame's right edge straight (the last glyph of every frame row at one x,
# 79 cells from the left edge) and the rows evenly spaced, one font size
# apart. The page has no script of its own: a copy of it gets a measuring
# one, whose figures the browser's dump of the page carries out.
source "$(dirname "$0")/e2e_lib.sh"
export LC_ALL=C
# Every check here is one the rest depends on: a failure ends the script (stop).
command -v chromium >/dev/null || stop "chromium is not installed (tools/install-test-tools.sh)"
cp "$SRC/examples/BULLET.CFG" "$SRC/examples/NEWS" .
"$BIN" --batch --html NEWS Y || stop "the run ended with $?"
grep -q '<script' NEWS.html && stop "the page has a script of its own"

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
# For every row: its top, the right edge of its last glyph that is not
# blank, that glyph's column and code point, and a cell's width (the
# page is 80 cells wide). A cell is a character of the row's text, or a
# drawn glyph's element, its glyph in its class (c1═f, or ═).
measured NEWS.html '
const main = document.querySelector("main");
const cell = main.getBoundingClientRect().width / 80;
const left = main.getBoundingClientRect().left;
const cellsOf = (node, cells) => {
  if (node.nodeType === Node.TEXT_NODE) {
    for (let i = 0; i < node.data.length; ++i) {
      const r = document.createRange(); r.setStart(node, i); r.setEnd(node, i + 1);
      cells.push({glyph: node.data[i], right: r.getBoundingClientRect().right});
    }
  } else if (node.localName === "i") {
    cells.push({glyph: node.className.length === 1 ? node.className : node.className[2], right: node.getBoundingClientRect().right});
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
finish
