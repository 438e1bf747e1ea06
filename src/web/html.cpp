// The web page: the rows in a <pre> drawn in the page's attribute, each run
// of cells in another a span whose class is that attribute in hex (c1f:
// white on blue), the page's style inline, so that the page is one file that
// fetches nothing and runs nothing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "text/simd.h"
#include "web/web.h"

namespace {

// The 16 colours of the PC's text mode, in its order (6 is brown, not dark yellow).
constexpr std::array<std::string_view, 16> kPalette = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};
constexpr int kBackgrounds = 8;  // bit 7 of the attribute is blink, not a bright background
constexpr ScreenAttribute kBlinkBit = 0x80;
constexpr ScreenAttribute kBackgroundBits = 0x70;
constexpr ScreenAttribute kEmptyPageAttribute = 0x07;  // light grey on black, as DOS starts
constexpr std::string_view kHexDigits = "0123456789abcdef";

std::string_view Foreground(ScreenAttribute attribute) { return kPalette[attribute & 0x0F]; }
std::string_view Background(ScreenAttribute attribute) { return kPalette[(attribute & kBackgroundBits) >> 4]; }

// A span's class selectors by the attribute's digits: its last the
// foreground, its first (with the letter) the background and blink.
std::string EndingIn(int digit) { return std::string("[class$=\"") + kHexDigits[digit] + "\"]"; }
std::string StartingWith(int digit) { return std::string("[class^=\"c") + kHexDigits[digit] + "\"]"; }

std::string BlinkSelectors() {
    std::string selectors;
    for (int digit = 8; digit < 16; ++digit) selectors += (digit > 8 ? "," : "") + StartingWith(digit);
    return selectors;
}

// Rows with no gap between them (line-height 1), so that the frame's
// box-drawing glyphs join, in fonts that have them all at one width. Blink
// at about the rate of the VGA's, stopped for readers who ask for no motion.
std::string StyleSheet(ScreenAttribute page) {
    std::string css =
        "body{margin:0;padding:16px;background:#000}\n"
        "pre{margin:0;width:80ch;font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",\"Noto Sans Mono\",Menlo,"
        "Consolas,\"Courier New\",monospace;font-size:16px;line-height:1;font-variant-ligatures:none;"
        "font-kerning:none;color:";
    css += std::string(Foreground(page)) + ";background:" + std::string(Background(page)) + "}\n";
    for (int digit = 0; digit < 16; ++digit)
        css += EndingIn(digit) + "{color:" + std::string(kPalette[static_cast<std::size_t>(digit)]) + "}\n";
    // A span's background fills its row's line box alone, not the taller box
    // of the font's glyphs, so that a row's descenders are not painted over
    // by the row below it.
    for (int digit = 0; digit < kBackgrounds; ++digit) {
        const std::string rgb(kPalette[static_cast<std::size_t>(digit)]);
        css += StartingWith(digit) + "," + StartingWith(digit + kBackgrounds) + "{background:linear-gradient(" + rgb +
               "," + rgb + ") 50%/100% 1em no-repeat}\n";
    }
    const std::string blink = BlinkSelectors();
    css += blink + "{animation:blink 1s step-end infinite}\n";
    css += "@keyframes blink{50%{color:transparent}}\n";
    css += "@media (prefers-reduced-motion: reduce){" + blink + "{animation:none}}\n";
    return css;
}

// A code page 437 character as the page's text: its glyph, the hard space as
// U+00A0, the two characters that text may not hold as they are (& and <) as
// references. The page has no text inside an attribute, so " and > stand as
// they are.
std::string CellText(std::uint8_t character) {
    switch (character) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case 0xFF: return "\u00a0";
    default: return std::string(GlyphUtf8(character));
    }
}

std::string SpanStart(ScreenAttribute attribute) {
    std::string tag = "<span class=c00>";
    tag[13] = kHexDigits[attribute >> 4];
    tag[14] = kHexDigits[attribute & 0x0F];
    return tag;
}

// A blank shows only its background: it looks the same in any attribute of
// that background.
bool LooksAlikeIn(const Cell& cell, ScreenAttribute attribute) {
    return cell.attribute == attribute ||
           (IsBlankCell(cell) && (cell.attribute & kBackgroundBits) == (attribute & kBackgroundBits));
}

// What each character and each attribute becomes, made once and kept in
// fixed-size slots, so that a row is written with copies of one size: a page
// of a long bulletin takes them millions of times.
template <std::size_t kSlot>
struct Piece {
    std::array<char, kSlot> bytes{};
    std::size_t size = 0;
};
constexpr std::size_t kTextSlot = 8;   // "&amp;", or a glyph's three UTF-8 bytes
constexpr std::size_t kSpanSlot = 16;  // "<span class=c1f>"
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

Pieces MadePieces() {
    Pieces made;
    for (std::size_t value = 0; value < 256; ++value) {
        made.text[value] = PieceOf<kTextSlot>(CellText(static_cast<std::uint8_t>(value)));
        made.spanStart[value] = PieceOf<kSpanSlot>(SpanStart(static_cast<ScreenAttribute>(value)));
    }
    return made;
}

// Made on the first use, so that a run without a page makes none; inline, as
// every row asks for them.
[[gnu::always_inline]] inline const Pieces& PagePieces() {
    static const Pieces pieces = MadePieces();
    return pieces;
}

// Each piece is copied whole into the row's buffer, which has room for a
// whole slot past the longest row, and the row grows by its size.
template <std::size_t kSlot>
char* Put(char* out, const Piece<kSlot>& piece) {
    std::memcpy(out, piece.bytes.data(), kSlot);
    return out + piece.size;
}

char* PutSpanEnd(char* out) {
    std::memcpy(out, kSpanEnd.data(), kSpanEnd.size());
    return out + kSpanEnd.size();
}

std::string TitleText(std::string_view title, const Pieces& pieces) {
    std::string text;
    for (const char c : title) {
        const Piece<kTextSlot>& piece = pieces.text[static_cast<std::uint8_t>(c)];
        text.append(piece.bytes.data(), piece.size);
    }
    return text;
}

#if PLACARDSMITH_SSE2
// The fast path of a run: eight cells at once (a cell is its character byte,
// then its attribute byte), when all eight look alike in the run's attribute
// (in it, or spaces on its background) and their characters stand for
// themselves in HTML (20h-7Eh but & and <), as their text slots say; their
// characters are then packed into the row. It must put what the cell-by-cell
// loop puts, as WebPage.EveryCharacterAtEveryColumnIsItsOwnText holds it to
// (CI runs the web page's tests in the portable build too, without it).
// Gain (the driver's rows kept and made into the page's, measured as the top
// of console/ansi_fast.cpp says): 1,009 instructions a row of R against
// 1,801, 0.49 the time; 0.95 on M.
constexpr std::size_t kOctet = 8;

// The run's attribute where a cell holds it, the one thing of the test made
// for each run: a cell (EightCells' lane) turned over by it is its character
// alone when it is in the run's attribute, and its background bits are 0
// when it is on the run's background.
__m128i OctetKey(ScreenAttribute run) { return _mm_set1_epi16(static_cast<short>(run << 8)); }

bool PutPlainOctet(char*& out, const Cell* cells, __m128i key) {
    const __m128i eight = EightCells(cells);
    const __m128i own = _mm_xor_si128(eight, key);
    const __m128i outside = NotPrintableIn(own, 0);  // in the run's attribute, 20h-7Eh
    const __m128i reference =
        _mm_or_si128(_mm_cmpeq_epi16(own, _mm_set1_epi16('&')), _mm_cmpeq_epi16(own, _mm_set1_epi16('<')));
    const __m128i blank = _mm_cmpeq_epi16(
        _mm_and_si128(own, _mm_set1_epi16(static_cast<short>(kBackgroundBits << 8 | 0xFF))), _mm_set1_epi16(' '));
    if (_mm_movemask_epi8(_mm_andnot_si128(blank, _mm_or_si128(outside, reference))) != 0) return false;
    PutCharactersOf(out, eight);
    out += kOctet;
    return true;
}
#endif

}  // namespace

ScreenAttribute HtmlPageAttribute(std::span<const PageRow> rows) {
    if (rows.empty()) return kEmptyPageAttribute;
    return rows.front().front().attribute & static_cast<ScreenAttribute>(~kBlinkBit);
}

char* PutHtmlRow(char* out, const PageRow& row, ScreenAttribute page) {
    static_assert(kHtmlRowRoom >= kMaxRowHtml + kSpanSlot,
                  "a row's longest HTML, and a whole slot copied past it, fit kHtmlRowRoom (web/web.h)");
    const Pieces& pieces = PagePieces();
    ScreenAttribute run = page;  // the cells' attribute, a span's when it is not the page's
    std::size_t cell = 0;
    while (true) {
#if PLACARDSMITH_SSE2
        const __m128i key = OctetKey(run);
        while (cell + kOctet <= row.size() && PutPlainOctet(out, &row[cell], key)) cell += kOctet;
#endif
        for (; cell < row.size() && LooksAlikeIn(row[cell], run); ++cell)
            out = Put(out, pieces.text[row[cell].character]);
        if (run != page) out = PutSpanEnd(out);
        if (cell == row.size()) break;
        run = LooksAlikeIn(row[cell], page) ? page : row[cell].attribute;
        if (run != page) out = Put(out, pieces.spanStart[run]);
    }
    *out++ = '\n';
    return out;
}

void AppendHtmlRow(std::string& html, const PageRow& row, ScreenAttribute page) {
    std::array<char, kHtmlRowRoom> buffer;
    const char* const end = PutHtmlRow(buffer.data(), row, page);
    html.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

std::string HtmlPageHead(std::string_view title, ScreenAttribute page) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    html += TitleText(title, PagePieces());
    html += "</title>\n<style>\n";
    html += StyleSheet(page);
    html += "</style>\n</head>\n<body>\n<main>\n<pre>";
    return html;
}

std::string_view HtmlPageTail() { return "</pre>\n</main>\n</body>\n</html>\n"; }

std::string HtmlPage(const std::vector<PageRow>& rows, std::string_view title) {
    const ScreenAttribute page = HtmlPageAttribute(rows);
    std::string html = HtmlPageHead(title, page);
    for (const PageRow& row : rows) AppendHtmlRow(html, row, page);
    html += HtmlPageTail();
    return html;
}
