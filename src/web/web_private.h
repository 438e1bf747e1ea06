// The web copy's own parts, shared by its files and used by its tests: the
// picture's glyphs, and the font and the drawn glyphs the page is made of.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A glyph of the picture's font: its 16 pixel rows from the top, the
// leftmost pixel of a row its high bit.
using VgaGlyph = std::array<std::uint8_t, 16>;
inline constexpr int kVgaWidth = 8;
inline constexpr int kVgaHeight = 16;
// The 256 glyphs of code page 437, as libansilove draws them (vga_glyphs.cpp).
extern const std::array<VgaGlyph, 256> kVgaGlyphs;

// A glyph's pixels as boxes, in pixels from its top left (glyph_boxes.cpp):
// each run of pixels across a row, taken down through the rows below with
// the same run; or each run down a column, taken across the columns beside
// it with the same run.
struct PixelBox {
    int left, top, right, bottom;
    friend bool operator==(const PixelBox&, const PixelBox&) = default;
};
std::vector<PixelBox> RowBoxes(const VgaGlyph& glyph);
std::vector<PixelBox> ColumnBoxes(const VgaGlyph& glyph);

// The glyphs as a web font (font.cpp): a TrueType font in WOFF whose unit is
// a pixel of the cell, each glyph the rectangles of its pixels, its glyphs
// for the code points the page's text gives the characters (GlyphUtf8, the
// hard space U+00A0); and the style's @font-face rule of it, the font
// embedded as a data: URL.
inline constexpr std::string_view kVgaFontFamily = "Placardsmith VGA";
std::string VgaFont();
std::string VgaFontFace();

// The glyphs drawn as cell geometry (drawn_glyphs.cpp): the box-drawing and
// block glyphs (B3h-DFh), each cell of them an empty element whose class
// holds the glyph and whose background DrawnGlyphRules paint (below one
// device pixel to the pixel, the font's glyph as content). The three shades
// (B0h-B2h), a pattern that joins nothing, stay the font's text. A glyph's
// background (its layers over the cell's background, var(--b)) and its
// content are there for the page's own drawn glyph, whose cells have no
// class.
inline constexpr std::uint8_t kFirstDrawnGlyph = 0xB3;  // │, after the three shades
inline constexpr std::uint8_t kLastDrawnGlyph = 0xDF;   // ▀
bool IsShadeGlyph(std::uint8_t character);
bool IsDrawnGlyph(std::uint8_t character);
std::string DrawnGlyphBackground(std::uint8_t character);
std::string DrawnGlyphContent(std::uint8_t character);
std::string DrawnGlyphRules();

// What the build made of them (tools/web_style.cpp), which the page
// carries: the @font-face rule, the drawn glyphs' rules, and each drawn
// glyph's background from kFirstDrawnGlyph on.
extern const std::string_view kVgaFontFaceRule;
extern const std::string_view kDrawnGlyphStyle;
extern const std::array<std::string_view, kLastDrawnGlyph - kFirstDrawnGlyph + 1> kDrawnGlyphBackgrounds;
