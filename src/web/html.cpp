// The web page: the rows in a <pre>, each run of cells of one attribute a
// span whose classes name its colours in the PC palette, the page's style
// inline, so that the page is one file that fetches nothing and runs nothing.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "web/web.h"

#if defined(__SSE2__) && !defined(PLACARDSMITH_PORTABLE)
#include <emmintrin.h>
#endif

namespace {

// The 16 colours of the PC's text mode, in its order (6 is brown, not dark yellow).
constexpr std::array<std::string_view, 16> kPalette = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};
constexpr int kBackgrounds = 8;  // bit 7 of the attribute is blink, not a bright background
constexpr ScreenAttribute kBlinkBit = 0x80;

// Rows with no gap between them (line-height 1), so that the frame's
// box-drawing glyphs join, in fonts that have them all at one width. Blink
// at about the rate of the VGA's, stopped for readers who ask for no motion.
constexpr std::string_view kStyleHead =
    "body{margin:0;padding:16px;background:#000}\n"
    "pre{margin:0;width:80ch;font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",\"Noto Sans Mono\",Menlo,"
    "Consolas,\"Courier New\",monospace;font-size:16px;line-height:1;font-variant-ligatures:none;"
    "font-kerning:none;color:#aaaaaa;background:#000}\n"
    ".k{animation:blink 1s step-end infinite}\n"
    "@keyframes blink{50%{color:transparent}}\n"
    "@media (prefers-reduced-motion: reduce){.k{animation:none}}\n";

std::string StyleSheet() {
    std::string css(kStyleHead);
    for (std::size_t colour = 0; colour < kPalette.size(); ++colour)
        css += ".f" + std::to_string(colour) + "{color:" + std::string(kPalette[colour]) + "}\n";
    // A background fills its row's line box alone, not the taller box of the
    // font's glyphs, so that a row's descenders are not painted over by the
    // row below it.
    for (int colour = 0; colour < kBackgrounds; ++colour) {
        const std::string rgb(kPalette[static_cast<std::size_t>(colour)]);
        css += ".b" + std::to_string(colour) + "{background:linear-gradient(" + rgb + "," + rgb +
               ") 50%/100% 1em no-repeat}\n";
    }
    return css;
}

// A code page 437 character as the page's text: its glyph, the hard space as
// U+00A0, HTML's own characters as references.
std::string CellText(std::uint8_t character) {
    switch (character) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case 0xFF: return "\u00a0";
    default: return std::string(GlyphUtf8(character));
    }
}

std::string SpanStart(ScreenAttribute attribute) {
    std::string tag = "<span class=\"f" + std::to_string(attribute & 0x0F) + " b" +
                      std::to_string((attribute >> 4) & (kBackgrounds - 1));
    if ((attribute & kBlinkBit) != 0) tag += " k";
    return tag + "\">";
}

// What each character and each attribute becomes, made once and kept in
// fixed-size slots, so that a row is written with copies of one size: a page
// of a long bulletin takes them millions of times.
template <std::size_t kSlot>
struct Piece {
    std::array<char, kSlot> bytes{};
    std::size_t size = 0;
};
constexpr std::size_t kTextSlot = 8;   // "&quot;", or a glyph's three UTF-8 bytes
constexpr std::size_t kSpanSlot = 32;  // "<span class=\"f15 b7 k\">"
constexpr std::string_view kSpanEnd = "</span>";
// A row's HTML at its longest: a span for every cell.
constexpr std::size_t kMaxRowHtml = kPageColumns * (kSpanSlot + kSpanEnd.size() + kTextSlot) + 1;

struct Pieces {
    std::array<Piece<kTextSlot>, 256> text;
    std::array<Piece<kSpanSlot>, 256> spanStart;
};

template <std::size_t kSlot>
Piece<kSlot> PieceOf(const std::string& bytes) {
    Piece<kSlot> piece;
    bytes.copy(piece.bytes.data(), kSlot);
    piece.size = bytes.size();
    return piece;
}

const Pieces& PagePieces() {
    static const Pieces pieces = [] {
        Pieces made;
        for (std::size_t value = 0; value < 256; ++value) {
            made.text[value] = PieceOf<kTextSlot>(CellText(static_cast<std::uint8_t>(value)));
            made.spanStart[value] = PieceOf<kSpanSlot>(SpanStart(static_cast<ScreenAttribute>(value)));
        }
        return made;
    }();
    return pieces;
}

// Each piece is copied whole into the row's buffer, which has room for a
// whole slot past the longest row, and the row grows by its size.
template <std::size_t kSlot>
char* Put(char* out, const Piece<kSlot>& piece) {
    std::memcpy(out, piece.bytes.data(), kSlot);
    return out + piece.size;
}

std::string TitleText(std::string_view title, const Pieces& pieces) {
    std::string text;
    for (const char c : title) {
        const Piece<kTextSlot>& piece = pieces.text[static_cast<std::uint8_t>(c)];
        text.append(piece.bytes.data(), piece.size);
    }
    return text;
}

#if defined(__SSE2__) && !defined(PLACARDSMITH_PORTABLE)
// The fast path of a run: eight cells at once (a cell is its character byte,
// then its attribute byte), when all eight are in the run's attribute and
// their characters stand for themselves in HTML (20h-7Eh but " & < >), as
// their text slots say; their characters are then packed into the row.
constexpr std::size_t kOctet = 8;

bool PutPlainOctet(char*& out, const Cell* cells, __m128i attributes) {
    __m128i bytes;
    std::memcpy(&bytes, cells, sizeof bytes);
    const auto same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, attributes)));
    if ((same & 0xAAAA) != 0xAAAA) return false;
    // Signed bytes: 80h-FFh are below 20h.
    const __m128i inRange =
        _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(0x1F)), _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x7F)));
    const __m128i special = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('&'))),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('<')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('>'))));
    const auto plain = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(special, inRange)));
    if ((plain & 0x5555) != 0x5555) return false;
    const __m128i characters = _mm_and_si128(bytes, _mm_set1_epi16(0x00FF));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(characters, characters));
    out += kOctet;
    return true;
}
#endif

}  // namespace

void AppendHtmlRow(std::string& html, const PageRow& row) {
    const Pieces& pieces = PagePieces();
    std::array<char, kMaxRowHtml + kSpanSlot> buffer;
    char* out = buffer.data();
    std::size_t cell = 0;
    while (cell < row.size()) {
        const ScreenAttribute attribute = row[cell].attribute;
        out = Put(out, pieces.spanStart[attribute]);
#if defined(__SSE2__) && !defined(PLACARDSMITH_PORTABLE)
        const __m128i attributes = _mm_set1_epi16(static_cast<short>(attribute << 8));
        while (cell + kOctet <= row.size() && PutPlainOctet(out, &row[cell], attributes)) cell += kOctet;
#endif
        for (; cell < row.size() && row[cell].attribute == attribute; ++cell)
            out = Put(out, pieces.text[row[cell].character]);
        std::memcpy(out, kSpanEnd.data(), kSpanEnd.size());
        out += kSpanEnd.size();
    }
    *out++ = '\n';
    html.append(buffer.data(), static_cast<std::size_t>(out - buffer.data()));
}

std::string HtmlPageHead(std::string_view title) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    html += TitleText(title, PagePieces());
    html += "</title>\n<style>\n";
    html += StyleSheet();
    html += "</style>\n</head>\n<body>\n<main>\n<pre>";
    return html;
}

std::string_view HtmlPageTail() { return "</pre>\n</main>\n</body>\n</html>\n"; }

std::string HtmlPage(const std::vector<PageRow>& rows, std::string_view title) {
    std::string html = HtmlPageHead(title);
    for (const PageRow& row : rows) AppendHtmlRow(html, row);
    html += HtmlPageTail();
    return html;
}
