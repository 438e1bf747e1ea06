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

# For every row of the <pre>: its top, the right edge of its last glyph that
# is not blank, that glyph's column and code point, and a cell's width (the
# <pre> is 80 cells wide).
measure='<script>
const pre = document.querySelector("pre");
const walker = document.createTreeWalker(pre, NodeFilter.SHOW_TEXT);
const rows = [[]];
for (let node; (node = walker.nextNode());)
  for (let i = 0; i < node.data.length; ++i)
    if (node.data[i] === "\n") rows.push([]); else rows[rows.length - 1].push({node, i});
if (rows[rows.length - 1].length === 0) rows.pop();
const box = (c) => { const r = document.createRange(); r.setStart(c.node, c.i); r.setEnd(c.node, c.i + 1); return r.getBoundingClientRect(); };
const left = pre.getBoundingClientRect().left;
const cell = pre.getBoundingClientRect().width / 80;  // the pre is 80ch wide
const lines = rows.map((row) => {
  let last = row.length - 1;
  while (last >= 0 && /[ \u00a0]/.test(row[last].node.data[row[last].i])) --last;
  const first = box(row[0]);
  return [first.top, last >= 0 ? box(row[last]).right - left : 0, last + 1,
          last >= 0 ? row[last].node.data.codePointAt(row[last].i) : 0, cell].join(" ");
});
const out = document.createElement("output");
out.id = "measure";
out.textContent = lines.join(";");
document.body.appendChild(out);
</script>'
MEASURE="$measure" awk '/^<\/body>$/ { print ENVIRON["MEASURE"] } { print }' NEWS.html > measured.html

sandbox=()
[ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)
timeout 120 chromium --headless --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync "${sandbox[@]}" --user-data-dir="$WORK/profile" \
    --run-all-compositor-stages-before-draw --virtual-time-budget=5000 --dump-dom "file://$WORK/measured.html" \
    > dom.html 2> chromium.log || stop "chromium ended with $? ($(tail -3 chromium.log))"
grep -o 'id="measure">[^<]*' dom.html | sed 's/^id="measure">//' | tr ';' '\n' > rows
[ -s rows ] || stop "the browser measured nothing ($(tail -3 chromium.log))"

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
    }' rows || exit 1
finish
