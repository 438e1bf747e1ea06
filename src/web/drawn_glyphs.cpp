// The frame's glyphs drawn as the cell's own geometry: a box-drawing or
// block glyph's pixels painted as the background of its cell's element, in
// its foreground colour, in fractions of the element's box. A row is a box of
// one em, which the browser places on whole device pixels, so the lines of
// one row meet those of the next (and of the cell beside it) at every zoom
// and whatever line height a reader sets, where a font's glyphs, smoothed at
// their edges, leave a seam. Below one device pixel to the picture's pixel,
// where the geometry's thinnest lines would fall between the device's
// pixels, the cell shows the font's glyph instead, as content that screen
// readers skip.
#include <algorithm>
#include <string>
#include <vector>

#include "text/text.h"
#include "web_private.h"

namespace {

constexpr std::uint8_t kFullRow = 0xFF;

// A band of the glyph: the pixels across rows top..bottom-1, the same in each.
struct Band {
    int top, bottom;
    std::uint8_t pixels;
};

bool Within(const PixelBox& inner, const PixelBox& outer) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

// The glyph's strokes as bands, the rectangles of its runs of pixels along
// the rows and down the columns both, so that where a stroke turns the
// bands overlap: at a scale where the browser rounds each band's edges to
// the device's pixels on its own, two bands that only met could part.
std::vector<Band> Bands(const VgaGlyph& glyph) {
    std::vector<PixelBox> boxes = RowBoxes(glyph);
    for (const PixelBox& box : ColumnBoxes(glyph))
        if (std::none_of(boxes.begin(), boxes.end(), [&](const PixelBox& other) { return Within(box, other); }))
            boxes.push_back(box);
    std::vector<Band> bands;
    for (const PixelBox& box : boxes) {
        const auto pixels = static_cast<std::uint8_t>((0xFF >> box.left) & (0xFF << (kVgaWidth - box.right)));
        const auto same = std::find_if(bands.begin(), bands.end(), [&](const Band& band) {
            return band.top == box.top && band.bottom == box.bottom;
        });
        if (same != bands.end()) same->pixels |= pixels;
        else bands.push_back({box.top, box.bottom, pixels});
    }
    return bands;
}

std::string Number(double value) {
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
}

// The band's pixels across the cell: a gradient from left to right, the
// foreground over each run of them, clear elsewhere.
std::string Across(std::uint8_t pixels) {
    if (pixels == kFullRow) return "linear-gradient(currentColor 0 0)";
    std::string stops;
    for (int x = 0; x < kVgaWidth;) {
        if ((pixels & (0x80 >> x)) == 0) {
            ++x;
            continue;
        }
        const int left = x;
        while (x < kVgaWidth && (pixels & (0x80 >> x)) != 0) ++x;
        if (!stops.empty()) stops += ',';
        stops += "#0000 " + Number(12.5 * left) + "%,currentColor 0 " + Number(12.5 * x) + "%,#0000 0";
    }
    return "linear-gradient(90deg," + stops + ")";
}

// A band as a layer of the background: its gradient the width of the box
// and its rows' height, set at the box's top or bottom edge when it touches
// one (so that it meets the next row's lines there), between them in
// sixteenths of the em otherwise.
std::string Layer(const Band& band) {
    const int height = band.bottom - band.top;
    if (height == kVgaHeight) return Across(band.pixels);
    std::string at = band.top == 0               ? "0"
                     : band.bottom == kVgaHeight ? "100%"
                                                 : Number(static_cast<double>(band.top) / kVgaHeight) + "em";
    return Across(band.pixels) + " 0 " + at + "/100% " + Number(100.0 * height / kVgaHeight) + "% no-repeat";
}

}  // namespace

bool IsShadeGlyph(std::uint8_t character) { return character >= 0xB0 && character < kFirstDrawnGlyph; }

bool IsDrawnGlyph(std::uint8_t character) { return character >= kFirstDrawnGlyph && character <= kLastDrawnGlyph; }

std::string DrawnGlyphBackground(std::uint8_t character) {
    std::string layers;
    for (const Band& band : Bands(kVgaGlyphs[character])) layers += Layer(band) + ",";
    return layers + "var(--b)";
}

std::string DrawnGlyphContent(std::uint8_t character) {
    const std::string glyph(GlyphUtf8(character));
    // A browser that knows no alternative text for content takes the first.
    return "content:\"" + glyph + "\";content:\"" + glyph + "\"/\"\"";
}

std::string DrawnGlyphRules() {
    std::string rules, glyphs;
    for (int character = kFirstDrawnGlyph; character <= kLastDrawnGlyph; ++character) {
        const auto c = static_cast<std::uint8_t>(character);
        const std::string selector = "[class*=\"" + std::string(GlyphUtf8(c)) + "\"]";
        rules += selector + "{background:" + DrawnGlyphBackground(c) + "}\n";
        glyphs += selector + "::before{" + DrawnGlyphContent(c) + "}";
    }
    return rules + "@media (max-resolution:.99dppx){main i[class]{background-image:none}" + glyphs + "}\n";
}
