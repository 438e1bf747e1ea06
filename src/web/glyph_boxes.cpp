// A glyph's pixels as boxes: the font's outlines and the drawn glyphs'
// geometry are made of them.
#include <algorithm>

#include "web_private.h"

namespace {

// The runs of pixels along each of a glyph's lines (its rows, or its
// columns), each taken on through the lines after it with the same run; in
// (along, line) coordinates: left and right along the line, top and bottom
// the first line and the one after the last.
template <class Lit>
std::vector<PixelBox> Runs(int lines, int length, Lit lit) {
    std::vector<PixelBox> boxes;
    std::vector<PixelBox> open;  // those the line before ended in
    for (int line = 0; line <= lines; ++line) {
        std::vector<PixelBox> runs;
        for (int at = 0; line < lines && at < length;) {
            if (!lit(at, line)) {
                ++at;
                continue;
            }
            const int start = at;
            while (at < length && lit(at, line)) ++at;
            const auto before = std::find_if(open.begin(), open.end(),
                                             [&](const PixelBox& box) { return box.left == start && box.right == at; });
            runs.push_back({start, before != open.end() ? before->top : line, at, line + 1});
        }
        for (const PixelBox& box : open)
            if (std::none_of(runs.begin(), runs.end(),
                             [&](const PixelBox& run) { return run.left == box.left && run.top == box.top; }))
                boxes.push_back({box.left, box.top, box.right, line});
        open = runs;
    }
    return boxes;
}

bool Lit(const VgaGlyph& glyph, int x, int y) { return (glyph[static_cast<std::size_t>(y)] & (0x80 >> x)) != 0; }

}  // namespace

std::vector<PixelBox> RowBoxes(const VgaGlyph& glyph) {
    return Runs(kVgaHeight, kVgaWidth, [&](int x, int y) { return Lit(glyph, x, y); });
}

std::vector<PixelBox> ColumnBoxes(const VgaGlyph& glyph) {
    std::vector<PixelBox> boxes = Runs(kVgaWidth, kVgaHeight, [&](int y, int x) { return Lit(glyph, x, y); });
    for (PixelBox& box : boxes) box = {box.top, box.left, box.bottom, box.right};
    return boxes;
}
