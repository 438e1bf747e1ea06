// The page's glyphs: the web font read back as a browser reads it (WOFF's
// tables inflated, TrueType's character map and outlines decoded), and the
// drawn glyphs' style read back as a browser paints it, each against the
// picture's glyphs pixel for pixel.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"
#include "web_private.h"

namespace {

unsigned U16(std::string_view data, std::size_t at) {
    return static_cast<unsigned char>(data[at]) << 8 | static_cast<unsigned char>(data[at + 1]);
}
int I16(std::string_view data, std::size_t at) { return static_cast<std::int16_t>(U16(data, at)); }
std::uint32_t U32(std::string_view data, std::size_t at) {
    return static_cast<std::uint32_t>(U16(data, at)) << 16 | U16(data, at + 2);
}

// The sum of the data's big-endian 32-bit words, the last padded with zeros.
std::uint32_t Checksum(std::string_view data) {
    std::string padded(data);
    padded.resize((padded.size() + 3) / 4 * 4, '\0');
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at < padded.size(); at += 4) sum += U32(padded, at);
    return sum;
}

struct Font {
    std::map<std::string, std::string> tables;
    std::string sfnt;  // the TrueType font the WOFF font stands for
};

// The WOFF font's tables, each inflated where it is stored compressed, and
// the TrueType font put together from them as WOFF's rules give it.
Font ReadWoff(const std::string& woff) {
    Font font;
    EXPECT_EQ(woff.substr(0, 4), "wOFF");
    EXPECT_EQ(U32(woff, 4), 0x00010000u);  // TrueType outlines
    EXPECT_EQ(U32(woff, 8), woff.size());
    const unsigned count = U16(woff, 12);
    std::string directory, body;
    const std::size_t start = 12 + 16 * count;
    for (unsigned table = 0; table < count; ++table) {
        const std::size_t entry = 44 + 20 * table;
        const std::string tag = woff.substr(entry, 4);
        const std::uint32_t offset = U32(woff, entry + 4), stored = U32(woff, entry + 8),
                            length = U32(woff, entry + 12);
        std::string data = woff.substr(offset, stored);
        if (stored < length) {
            std::string inflated(length, '\0');
            uLongf size = length;
            EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size,
                                 reinterpret_cast<const Bytef*>(data.data()), stored),
                      Z_OK)
                << tag;
            EXPECT_EQ(size, length) << tag;
            data = inflated;
        }
        std::string zeroed = data;
        if (tag == "head") zeroed.replace(8, 4, 4, '\0');
        EXPECT_EQ(U32(woff, entry + 16), Checksum(zeroed)) << tag;
        font.tables[tag] = data;
        directory += tag + woff.substr(entry + 16, 4);
        for (const std::uint32_t value : {static_cast<std::uint32_t>(start + body.size()), length})
            for (int byte = 0; byte < 4; ++byte) directory += static_cast<char>(value >> (24 - 8 * byte));
        body += data + std::string((4 - data.size() % 4) % 4, '\0');
    }
    unsigned power = 1, log = 0;
    while (power * 2 <= count) power *= 2, ++log;
    std::string header = {0, 1, 0, 0};
    for (const unsigned value : {count, power * 16, log, count * 16 - power * 16})
        header += {static_cast<char>(value >> 8), static_cast<char>(value)};
    font.sfnt = header + directory + body;
    EXPECT_EQ(U32(woff, 16), font.sfnt.size());
    return font;
}

// The glyph a code point maps to in the format 4 subtable (3, 1); 0 for none.
unsigned GlyphOf(std::string_view cmap, std::uint32_t codePoint) {
    std::size_t sub = 0;
    for (unsigned record = 0; record < U16(cmap, 2); ++record)
        if (U16(cmap, 4 + 8 * record) == 3 && U16(cmap, 6 + 8 * record) == 1) sub = U32(cmap, 8 + 8 * record);
    EXPECT_EQ(U16(cmap, sub), 4u);
    const unsigned segments = U16(cmap, sub + 6) / 2;
    const std::size_t ends = sub + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                      offsets = deltas + 2 * segments;
    for (unsigned segment = 0; segment < segments; ++segment) {
        if (codePoint > U16(cmap, ends + 2 * segment)) continue;
        if (codePoint < U16(cmap, starts + 2 * segment)) return 0;
        EXPECT_EQ(U16(cmap, offsets + 2 * segment), 0u);
        return (codePoint + U16(cmap, deltas + 2 * segment)) & 0xFFFF;
    }
    return 0;
}

// A glyph's outline decoded as TrueType's rules give it, each contour
// taken as the rectangle it must be, filled into the 8x16 cell (the
// baseline under row 12).
VgaGlyph PixelsOf(std::string_view glyf) {
    VgaGlyph pixels{};
    if (glyf.empty()) return pixels;
    const int contours = I16(glyf, 0);
    EXPECT_GT(contours, 0);
    std::vector<unsigned> ends;
    for (int contour = 0; contour < contours; ++contour)
        ends.push_back(U16(glyf, 10 + 2 * static_cast<std::size_t>(contour)));
    const unsigned points = ends.back() + 1;
    std::size_t at = 10 + 2 * static_cast<std::size_t>(contours);
    at += 2 + U16(glyf, at);  // the instructions
    std::vector<unsigned> flags;
    while (flags.size() < points) {
        const unsigned flag = static_cast<unsigned char>(glyf[at++]);
        flags.push_back(flag);
        if ((flag & 0x08) != 0)
            for (unsigned repeat = static_cast<unsigned char>(glyf[at++]); repeat > 0; --repeat) flags.push_back(flag);
    }
    const auto coordinates = [&](unsigned shortFlag, unsigned sameFlag) {
        std::vector<int> values;
        int value = 0;
        for (const unsigned flag : flags) {
            if ((flag & shortFlag) != 0) {
                const int step = static_cast<unsigned char>(glyf[at++]);
                value += (flag & sameFlag) != 0 ? step : -step;
            } else if ((flag & sameFlag) == 0) {
                value += I16(glyf, at);
                at += 2;
            }
            values.push_back(value);
        }
        return values;
    };
    const std::vector<int> xs = coordinates(0x02, 0x10);
    const std::vector<int> ys = coordinates(0x04, 0x20);
    unsigned first = 0;
    for (const unsigned last : ends) {
        EXPECT_EQ(last - first, 3u) << "a contour that is no rectangle";
        int left = 99, right = -99, bottom = 99, top = -99;
        for (unsigned point = first; point <= last; ++point) {
            EXPECT_NE(flags[point] & 0x01, 0u) << "a point off the curve";
            left = std::min(left, xs[point]), right = std::max(right, xs[point]);
            bottom = std::min(bottom, ys[point]), top = std::max(top, ys[point]);
        }
        for (unsigned point = first; point <= last; ++point)
            EXPECT_TRUE((xs[point] == left || xs[point] == right) && (ys[point] == bottom || ys[point] == top));
        for (int y = 12 - top; y < 12 - bottom; ++y)
            for (int x = left; x < right; ++x)
                pixels[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80 >> x);
        first = last + 1;
    }
    return pixels;
}

// Each character the page writes (its glyph's code point, the hard space
// U+00A0) maps to the glyph of its code page 437 character, one cell of the
// picture's font wide, whose outline fills the picture's pixels of it; the
// cell is the em, 12 of its 16 pixels above the baseline, with no gap
// between the lines; the font whole has the checksum TrueType asks for.
TEST(WebFont, EachCharacterIsThePicturesGlyphPixelForPixel) {
    const Font font = ReadWoff(VgaFont());
    const auto& t = font.tables;
    for (const char* tag : {"OS/2", "cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "name", "post"})
        EXPECT_EQ(t.count(tag), 1u) << tag;
    EXPECT_EQ(Checksum(font.sfnt), 0xB1B0AFBAu);
    const std::string& head = t.at("head");
    EXPECT_EQ(U16(head, 18), 16u);  // units per em: a unit a pixel
    EXPECT_EQ(I16(head, 50), 1);    // 32-bit offsets in loca
    const std::string& hhea = t.at("hhea");
    EXPECT_EQ(I16(hhea, 4), 12);
    EXPECT_EQ(I16(hhea, 6), -4);
    EXPECT_EQ(I16(hhea, 8), 0);
    EXPECT_EQ(U16(hhea, 34), 256u);
    EXPECT_EQ(U16(t.at("maxp"), 4), 256u);
    const std::string& os2 = t.at("OS/2");
    EXPECT_EQ(I16(os2, 68), 12);  // the typographic ascender, descender and gap
    EXPECT_EQ(I16(os2, 70), -4);
    EXPECT_EQ(I16(os2, 72), 0);
    EXPECT_NE(U16(os2, 62) & 0x80, 0u);  // which are to be used
    for (unsigned character = 0; character < 256; ++character) {
        SCOPED_TRACE(character);
        if (character > 0) {
            const std::uint32_t codePoint =
                character == 0xFF
                    ? 0xA0
                    : static_cast<std::uint32_t>(NextUtf8(GlyphUtf8(static_cast<std::uint8_t>(character))).codePoint);
            EXPECT_EQ(GlyphOf(t.at("cmap"), codePoint), character);
        }
        EXPECT_EQ(U16(t.at("hmtx"), 4 * character), 8u);
        const std::uint32_t from = U32(t.at("loca"), 4 * character), to = U32(t.at("loca"), 4 * character + 4);
        const std::string_view glyf = std::string_view(t.at("glyf")).substr(from, to - from);
        if (!glyf.empty()) {
            EXPECT_EQ(I16(t.at("hmtx"), 4 * character + 2), I16(glyf, 2));  // left side bearing: xMin
        }
        EXPECT_EQ(PixelsOf(glyf), kVgaGlyphs[character]);
    }
}

// The rows of one drawn glyph's rule: its layers as a browser paints them,
// each a gradient across the cell (the foreground between its stops) over
// the rows its size and position give.
VgaGlyph PaintedPixels(const std::string& rules, std::uint8_t character) {
    const std::string selector = "[class*=\"" + std::string(GlyphUtf8(character)) + "\"]{background:";
    const std::size_t start = rules.find(selector);
    EXPECT_NE(start, std::string::npos);
    const std::string body = rules.substr(start + selector.size(), rules.find('}', start) - start - selector.size());
    std::vector<std::string> layers(1);
    int depth = 0;
    for (const char c : body) {
        if (c == ',' && depth == 0) layers.emplace_back();
        else layers.back() += c;
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
    }
    EXPECT_EQ(layers.back(), "var(--b)");  // the cell's background under them
    layers.pop_back();
    VgaGlyph pixels{};
    for (const std::string& layer : layers) {
        const std::size_t close = layer.find(')');
        const std::string gradient = layer.substr(0, close + 1);
        std::uint8_t across = 0;
        if (gradient == "linear-gradient(currentColor 0 0)") {
            across = 0xFF;
        } else {
            EXPECT_TRUE(gradient.starts_with("linear-gradient(90deg,#0000 ")) << gradient;
            for (std::size_t at = gradient.find("#0000 "); at != std::string::npos;
                 at = gradient.find("#0000 ", at + 1)) {
                if (gradient.compare(at, 8, "#0000 0,") == 0 || gradient.compare(at, 8, "#0000 0)") == 0) continue;
                const double from = std::stod(gradient.substr(at + 6));
                const double to = std::stod(gradient.substr(gradient.find("currentColor 0 ", at) + 15));
                for (int x = static_cast<int>(from / 12.5); x < static_cast<int>(to / 12.5); ++x)
                    across |= static_cast<std::uint8_t>(0x80 >> x);
            }
        }
        int top = 0, height = kVgaHeight;
        const std::string place = layer.substr(close + 1);
        if (!place.empty()) {
            EXPECT_TRUE(place.starts_with(" 0 ") && place.ends_with("% no-repeat")) << place;
            const std::string at = place.substr(3, place.find('/') - 3);
            height = static_cast<int>(std::stod(place.substr(place.find("/100% ") + 6)) * kVgaHeight / 100 + 0.5);
            top = at == "0"      ? 0
                  : at == "100%" ? kVgaHeight - height
                                 : static_cast<int>(std::stod(at) * kVgaHeight + 0.5);
            EXPECT_TRUE(at == "0" || at == "100%" || at.ends_with("em")) << at;
        }
        for (int y = top; y < top + height; ++y) pixels[static_cast<std::size_t>(y)] |= across;
    }
    return pixels;
}

// Every box-drawing and block glyph is drawn as its cell's geometry, pixel
// for pixel the picture's; below one device pixel to the pixel, as its
// glyph, which screen readers skip.
TEST(WebFont, EachDrawnGlyphIsThePicturesGlyphPixelForPixel) {
    const std::string rules = DrawnGlyphRules();
    for (int character = 0; character < 256; ++character) {
        const auto c = static_cast<std::uint8_t>(character);
        EXPECT_EQ(IsDrawnGlyph(c), c >= 0xB3 && c <= 0xDF) << character;
        EXPECT_EQ(IsShadeGlyph(c), c >= 0xB0 && c <= 0xB2) << character;
        if (!IsDrawnGlyph(c)) continue;
        SCOPED_TRACE(character);
        EXPECT_EQ(PaintedPixels(rules, c), kVgaGlyphs[c]);
        const std::string glyph(GlyphUtf8(c));
        EXPECT_NE(
            rules.find("[class*=\"" + glyph + "\"]::before{content:\"" + glyph + "\";content:\"" + glyph + "\"/\"\"}"),
            std::string::npos);
    }
    EXPECT_NE(rules.find("@media (max-resolution:.99dppx){main i[class]{background-image:none}[class*="),
              std::string::npos);
}

// The page carries the font and the drawn glyphs' rules as the build made
// them from the same table: the very ones read back above.
TEST(WebFont, ThePageCarriesTheFontAndTheRulesAsMade) {
    EXPECT_EQ(kVgaFontFaceRule, VgaFontFace());
    EXPECT_EQ(kDrawnGlyphStyle, DrawnGlyphRules());
}

}  // namespace
