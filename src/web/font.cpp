// The picture's glyphs as a web font: a TrueType font whose unit is a pixel
// of the 8x16 cell (16 units to the em), each glyph the rectangles its rows
// of pixels make, so that at 16 pixels (and any whole multiple) the browser
// draws the picture's pixels; in WOFF, its tables compressed with zlib, and
// embedded in the page's style as a data: URL.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"
#include "web_private.h"

namespace {

constexpr int kUnitsPerEm = kVgaHeight;
constexpr int kAscent = 12;  // the baseline under row 12 of 16, as the VGA glyphs stand on it
constexpr int kDescent = kVgaHeight - kAscent;

// Big-endian bytes, as every OpenType field is written.
struct Bytes {
    std::string data;
    void U8(unsigned value) { data += static_cast<char>(value & 0xFF); }
    void U16(unsigned value) {
        U8(value >> 8);
        U8(value);
    }
    void I16(int value) { U16(static_cast<unsigned>(value) & 0xFFFF); }
    void U32(std::uint32_t value) {
        U16(value >> 16);
        U16(value & 0xFFFF);
    }
    void Tag(std::string_view tag) { data += tag; }
    void Zeros(std::size_t count) { data.append(count, '\0'); }
};

// The glyph's outline: a clockwise contour of four on-curve points for each
// box, in font units (y up from the baseline); empty for a blank.
struct Outline {
    std::string glyf;
    int xMin = 0;
    int points = 0;
    int contours = 0;
};

Outline OutlineOf(const VgaGlyph& glyph) {
    const std::vector<PixelBox> boxes = RowBoxes(glyph);
    Outline outline;
    if (boxes.empty()) return outline;
    std::vector<std::pair<int, int>> points;
    for (const PixelBox& box : boxes) {
        const int top = kAscent - box.top;
        const int bottom = kAscent - box.bottom;
        points.insert(points.end(), {{box.left, bottom}, {box.left, top}, {box.right, top}, {box.right, bottom}});
    }
    int xMin = kVgaWidth, yMin = kAscent, xMax = 0, yMax = -kDescent;
    for (const auto& [x, y] : points) {
        xMin = std::min(xMin, x);
        xMax = std::max(xMax, x);
        yMin = std::min(yMin, y);
        yMax = std::max(yMax, y);
    }
    Bytes out;
    out.I16(static_cast<int>(boxes.size()));
    out.I16(xMin);
    out.I16(yMin);
    out.I16(xMax);
    out.I16(yMax);
    for (std::size_t box = 1; box <= boxes.size(); ++box) out.U16(static_cast<unsigned>(box * 4 - 1));
    out.U16(0);  // no instructions
    // Each point's flags, then the x and then the y steps from the point
    // before it: a byte with its sign in the flags, or none when it is 0.
    constexpr unsigned kOnCurve = 0x01, kShortX = 0x02, kShortY = 0x04, kSameOrPositiveX = 0x10,
                       kSameOrPositiveY = 0x20;
    const auto step = [](int delta, unsigned shortFlag, unsigned samePositiveFlag) {
        if (delta == 0) return samePositiveFlag;
        return shortFlag | (delta > 0 ? samePositiveFlag : 0);
    };
    std::string xs, ys;
    int lastX = 0, lastY = 0;
    for (const auto& [x, y] : points) {
        out.U8(kOnCurve | step(x - lastX, kShortX, kSameOrPositiveX) | step(y - lastY, kShortY, kSameOrPositiveY));
        if (x != lastX) xs += static_cast<char>(std::abs(x - lastX));
        if (y != lastY) ys += static_cast<char>(std::abs(y - lastY));
        lastX = x;
        lastY = y;
    }
    out.data += xs + ys;
    if (out.data.size() % 2 != 0) out.U8(0);
    outline.glyf = out.data;
    outline.xMin = xMin;
    outline.points = static_cast<int>(points.size());
    outline.contours = static_cast<int>(boxes.size());
    return outline;
}

// The character each glyph stands for in the page's text: its code page 437
// glyph's code point, the hard space (255) as U+00A0. Character 0 shows as
// a blank, which the space's glyph already is.
std::map<std::uint32_t, unsigned> CharacterMap() {
    std::map<std::uint32_t, unsigned> glyphs;
    for (unsigned character = 1; character < 256; ++character) {
        const std::int32_t codePoint =
            character == 0xFF ? 0xA0 : NextUtf8(GlyphUtf8(static_cast<std::uint8_t>(character))).codePoint;
        glyphs.emplace(static_cast<std::uint32_t>(codePoint), character);
    }
    return glyphs;
}

// A format 4 subtable: runs of consecutive code points on consecutive
// glyphs, each one segment, and the closing segment at FFFFh.
std::string Cmap() {
    struct Segment {
        unsigned first, last, glyph;
    };
    std::vector<Segment> segments;
    for (const auto& [codePoint, glyph] : CharacterMap()) {
        if (!segments.empty() && segments.back().last + 1 == codePoint &&
            segments.back().glyph + (codePoint - segments.back().first) == glyph)
            segments.back().last = codePoint;
        else segments.push_back({codePoint, codePoint, glyph});
    }
    segments.push_back({0xFFFF, 0xFFFF, 0});
    const unsigned count = static_cast<unsigned>(segments.size());
    unsigned power = 1;
    while (power * 2 <= count) power *= 2;
    Bytes sub;
    sub.U16(4);
    sub.U16(16 + 8 * count);  // its length
    sub.U16(0);
    sub.U16(count * 2);
    sub.U16(power * 2);
    unsigned log = 0;
    while ((1u << (log + 1)) <= power) ++log;
    sub.U16(log);
    sub.U16(count * 2 - power * 2);
    for (const Segment& segment : segments) sub.U16(segment.last);
    sub.U16(0);
    for (const Segment& segment : segments) sub.U16(segment.first);
    // The closing segment maps FFFFh to glyph 0: a delta of 1.
    for (const Segment& segment : segments)
        sub.U16((segment.first == 0xFFFF ? 1 : segment.glyph - segment.first) & 0xFFFF);
    for (std::size_t i = 0; i < segments.size(); ++i) sub.U16(0);
    Bytes cmap;
    cmap.U16(0);
    cmap.U16(1);
    cmap.U16(3);  // Windows, Unicode BMP
    cmap.U16(1);
    cmap.U32(12);
    return cmap.data + sub.data;
}

std::string Name() {
    const std::pair<unsigned, std::string_view> names[] = {
        {0, "Glyphs of libansilove's 80x25 font: Copyright 2011-2022 Stefan Vogt, Brian Cassidy, Frederic Cambus"},
        {1, kVgaFontFamily},
        {2, "Regular"},
        {3, kVgaFontFamily},
        {4, kVgaFontFamily},
        {5, "Version 1.0"},
        {6, "PlacardsmithVGA"},
        {13, "BSD 2-clause licence"},
    };
    Bytes records, strings;
    for (const auto& [id, text] : names) {
        records.U16(3);  // Windows, Unicode BMP, US English: UTF-16BE
        records.U16(1);
        records.U16(0x409);
        records.U16(id);
        records.U16(static_cast<unsigned>(text.size() * 2));
        records.U16(static_cast<unsigned>(strings.data.size()));
        for (const char c : text) strings.U16(static_cast<unsigned char>(c));
    }
    Bytes name;
    name.U16(0);
    name.U16(static_cast<unsigned>(std::size(names)));
    name.U16(static_cast<unsigned>(6 + records.data.size()));
    return name.data + records.data + strings.data;
}

struct Glyphs {
    std::string glyf, loca, hmtx;
    int points = 0;
    int contours = 0;
};

Glyphs GlyphTables() {
    Glyphs tables;
    Bytes loca, hmtx;
    for (const VgaGlyph& glyph : kVgaGlyphs) {
        const Outline outline = OutlineOf(glyph);
        loca.U32(static_cast<std::uint32_t>(tables.glyf.size()));
        tables.glyf += outline.glyf;
        hmtx.U16(kVgaWidth);
        hmtx.I16(outline.xMin);
        tables.points = std::max(tables.points, outline.points);
        tables.contours = std::max(tables.contours, outline.contours);
    }
    loca.U32(static_cast<std::uint32_t>(tables.glyf.size()));
    tables.loca = loca.data;
    tables.hmtx = hmtx.data;
    return tables;
}

std::string Head() {
    Bytes head;
    head.U32(0x00010000);
    head.U32(0x00010000);  // the font's revision, 1.0
    head.U32(0);           // checkSumAdjustment, set once the font is whole
    head.U32(0x5F0F3CF5);
    head.U16(0x0003);  // the baseline at y 0, the left side bearing at x 0
    head.U16(kUnitsPerEm);
    head.Zeros(16);  // created and modified: none, so that every run makes the same bytes
    head.I16(0);
    head.I16(-kDescent);
    head.I16(kVgaWidth);
    head.I16(kAscent);
    head.U16(0);  // macStyle: regular
    head.U16(8);  // the smallest readable size, in pixels
    head.I16(2);
    head.I16(1);  // loca of 32-bit offsets
    head.I16(0);
    return head.data;
}

std::string Hhea() {
    Bytes hhea;
    hhea.U32(0x00010000);
    hhea.I16(kAscent);
    hhea.I16(-kDescent);
    hhea.I16(0);  // no gap between lines: the rows touch
    hhea.U16(kVgaWidth);
    hhea.I16(0);
    hhea.I16(0);
    hhea.I16(kVgaWidth);
    hhea.I16(1);  // an upright caret
    hhea.I16(0);
    hhea.Zeros(2 + 8 + 2);  // caretOffset, reserved, metricDataFormat
    hhea.U16(static_cast<unsigned>(kVgaGlyphs.size()));
    return hhea.data;
}

std::string Maxp(const Glyphs& glyphs) {
    Bytes maxp;
    maxp.U32(0x00010000);
    maxp.U16(static_cast<unsigned>(kVgaGlyphs.size()));
    maxp.U16(static_cast<unsigned>(glyphs.points));
    maxp.U16(static_cast<unsigned>(glyphs.contours));
    maxp.Zeros(4);  // no composite glyphs
    maxp.U16(2);    // zones
    maxp.Zeros(16);
    return maxp.data;
}

std::string Os2() {
    Bytes os2;
    os2.U16(4);
    os2.I16(kVgaWidth);  // every glyph one cell wide
    os2.U16(400);
    os2.U16(5);
    os2.U16(0);  // may be installed and embedded without restriction
    for (const int value : {5, 6, 0, 2, 5, 6, 0, 6, 1, 6}) os2.I16(value);  // sub-, superscript and strikeout
    os2.I16(0);
    const unsigned char panose[10] = {2, 0, 5, 9, 0, 0, 0, 0, 0, 0};  // text, monospaced
    for (const unsigned char value : panose) os2.U8(value);
    os2.Zeros(16);  // Unicode ranges
    os2.Tag("PLCD");
    os2.U16(0x00C0);  // regular, with the typographic metrics used as they are
    const std::map<std::uint32_t, unsigned> characters = CharacterMap();
    os2.U16(characters.begin()->first);
    os2.U16(characters.rbegin()->first);
    os2.I16(kAscent);
    os2.I16(-kDescent);
    os2.I16(0);
    os2.U16(kAscent);
    os2.U16(kDescent);
    os2.U32(0);
    os2.U32(0x80000000);  // code page 437
    os2.I16(7);           // the x height and the capital height of the VGA glyphs
    os2.I16(10);
    os2.U16(0);
    os2.U16(' ');
    os2.U16(1);
    return os2.data;
}

std::string Post() {
    Bytes post;
    post.U32(0x00030000);  // no glyph names
    post.U32(0);
    post.I16(-2);
    post.I16(1);
    post.U32(1);  // monospaced
    post.Zeros(16);
    return post.data;
}

std::uint32_t Checksum(std::string_view data) {
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at < data.size(); at += 4) {
        std::uint32_t word = 0;
        for (std::size_t byte = 0; byte < 4; ++byte)
            word = word << 8 | (at + byte < data.size() ? static_cast<unsigned char>(data[at + byte]) : 0u);
        sum += word;
    }
    return sum;
}

// A table's checksum as its directory gives it: head's with its
// checkSumAdjustment taken as 0.
std::uint32_t TableChecksum(const std::string& tag, std::string table) {
    if (tag == "head") table.replace(8, 4, 4, '\0');
    return Checksum(table);
}

std::string Padded(std::string data) {
    data.append((4 - data.size() % 4) % 4, '\0');
    return data;
}

using Tables = std::map<std::string, std::string>;  // by tag, in the order of their tags

Tables FontTables() {
    const Glyphs glyphs = GlyphTables();
    return {{"OS/2", Os2()},       {"cmap", Cmap()},      {"glyf", glyphs.glyf},  {"head", Head()}, {"hhea", Hhea()},
            {"hmtx", glyphs.hmtx}, {"loca", glyphs.loca}, {"maxp", Maxp(glyphs)}, {"name", Name()}, {"post", Post()}};
}

// The TrueType font whole: its header, the tables' directory, the tables;
// head's checkSumAdjustment set in the tables given.
std::string Sfnt(Tables& tables) {
    const unsigned count = static_cast<unsigned>(tables.size());
    unsigned power = 1, log = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log;
    }
    Bytes header;
    header.U32(0x00010000);
    header.U16(count);
    header.U16(power * 16);
    header.U16(log);
    header.U16(count * 16 - power * 16);
    std::string body;
    const std::size_t start = 12 + 16 * tables.size();
    for (const auto& [tag, table] : tables) {
        header.Tag(tag);
        header.U32(TableChecksum(tag, table));
        header.U32(static_cast<std::uint32_t>(start + body.size()));
        header.U32(static_cast<std::uint32_t>(table.size()));
        body += Padded(table);
    }
    const std::uint32_t adjustment = 0xB1B0AFBA - Checksum(header.data + body);
    std::string& head = tables.at("head");
    for (int byte = 0; byte < 4; ++byte)
        head[8 + static_cast<std::size_t>(byte)] = static_cast<char>(adjustment >> (24 - 8 * byte));
    return header.data + body;
}

std::string Compressed(const std::string& data) {
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    std::string out(length, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return data;  // kept as it is, which WOFF allows
    out.resize(length);
    return out.size() < data.size() ? out : data;
}

std::string Base64(std::string_view data) {
    static constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t at = 0; at < data.size(); at += 3) {
        std::uint32_t bits = 0;
        for (std::size_t byte = 0; byte < 3; ++byte)
            bits = bits << 8 | (at + byte < data.size() ? static_cast<unsigned char>(data[at + byte]) : 0u);
        const std::size_t digits = std::min<std::size_t>(4, (data.size() - at) * 8 / 6 + 1);
        for (std::size_t digit = 0; digit < 4; ++digit)
            text += digit < digits ? kDigits[(bits >> (18 - 6 * digit)) & 0x3F] : '=';
    }
    return text;
}

}  // namespace

std::string VgaFont() {
    Tables tables = FontTables();
    const std::string sfnt = Sfnt(tables);
    Bytes header, directory;
    std::string body;
    const std::size_t start = 44 + 20 * tables.size();
    for (const auto& [tag, table] : tables) {
        const std::string stored = Compressed(table);
        directory.Tag(tag);
        directory.U32(static_cast<std::uint32_t>(start + body.size()));
        directory.U32(static_cast<std::uint32_t>(stored.size()));
        directory.U32(static_cast<std::uint32_t>(table.size()));
        directory.U32(TableChecksum(tag, table));
        body += Padded(stored);
    }
    header.Tag("wOFF");
    header.U32(0x00010000);
    header.U32(static_cast<std::uint32_t>(start + body.size()));
    header.U16(static_cast<unsigned>(tables.size()));
    header.U16(0);
    header.U32(static_cast<std::uint32_t>(sfnt.size()));
    header.U16(1);  // the font's version, 1.0
    header.U16(0);
    header.Zeros(20);  // no metadata, no private data
    return header.data + directory.data + body;
}

std::string VgaFontFace() {
    return "@font-face{font-family:\"" + std::string(kVgaFontFamily) + "\";src:url(data:font/woff;base64," +
           Base64(VgaFont()) + ") format(\"woff\")}\n";
}
