#!/usr/bin/env bash
# Makes src/web/vga_glyphs.cpp anew: the 8x16 glyphs of the 256 characters of
# code page 437 as libansilove draws them in the picture (its 80x25 font, with
# 8-pixel cells), read from Debian's ansilove drawing a chart of them. The web
# page's font and its drawn frame are made from this table, so that the page
# shows the picture's pixels; libansilove's font is under the BSD 2-clause
# licence (packaging/copyright).
# Usage: tools/make-vga-glyphs.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build"
fi
cmake --build "$build" --target png-pixels -j"$(nproc)"
if ! command -v ansilove >/dev/null 2>&1; then
    apt-get install -y ansilove || { apt-get update && apt-get install -y ansilove; }
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A binary (.BIN) file: each character once, white on black, in 16 columns;
# the format draws every byte as its glyph, controls too.
for code in $(seq 0 255); do printf "\\x$(printf %02x "$code")\\x0f"; done > "$work/chart.bin"
ansilove -q -t bin -c 16 -b 8 -f 80x25 -o "$work/chart.png" "$work/chart.bin" >/dev/null
{
    cat <<'HEAD'
// The 8x16 glyphs of code page 437 as libansilove draws them (its 80x25 font,
// 8-pixel cells), one byte a pixel row from the top, the leftmost pixel the
// high bit. Made by tools/make-vga-glyphs.sh from Debian's ansilove; not
// edited by hand.
#include "web_private.h"

const std::array<VgaGlyph, 256> kVgaGlyphs = {{
HEAD
    "$build/tests/png-pixels" glyphs "$work/chart.png"
    echo "}};"
} > "$work/vga_glyphs.cpp"
mv "$work/vga_glyphs.cpp" "$root/src/web/vga_glyphs.cpp"
echo "src/web/vga_glyphs.cpp made from libansilove's glyphs"
