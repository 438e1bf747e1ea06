// The web page: each row a box one em high in the page's <main>, in the
// picture's own glyphs (a web font of them, embedded), in the page's
// attribute; each run of glyphs, and each run of blanks that looks otherwise,
// a span whose class is its attribute in hex (c1f: white on blue); each cell
// of the frame's and the blocks' glyphs an empty element the style draws as
// the cell's geometry. The style is inline and the font a data: URL, so that
// the page is one file that fetches nothing and runs nothing.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "text/simd.h"
#include "web/web.h"
#include "web_private.h"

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

// The rules of the page's own drawn glyph, whose cells have no class, as
// DrawnGlyphRules give them the others'.
std::string OwnDrawnGlyphRules(std::uint8_t glyph) {
    if (!IsDrawnGlyph(glyph)) return {};
    const std::string own = "main i:not([class])";
    return own + "{background:" + std::string(kDrawnGlyphBackgrounds[glyph - kFirstDrawnGlyph]) +
           "}\n@media (max-resolution:.99dppx){" + own + "{background-image:none}" + own + "::before{" +
           DrawnGlyphContent(glyph) + "}}\n";
}

// The style. A row is a box one em high, as wide as its cells that show
// anything (the body's black is the picture's where nothing was drawn); a
// run of text in it a box one em high too, with its glyphs centred in it:
// the rows join whatever line height a reader sets, which only moves the
// glyphs within their boxes. A drawn glyph is a box of one cell, painted by
// the drawn glyphs' rules. A span's background fills its box alone, and the
// box of the font's glyphs, the picture's cell, when the font is not used.
// Blink at about the rate of the VGA's, stopped for readers who ask for no
// motion.
std::string StyleSheet(const HtmlPageLook& look) {
    const ScreenAttribute page = look.attribute;
    std::string css(kVgaFontFaceRule);
    css += "body{margin:0;padding:16px;background:#000}\n";
    css += "main{width:80ch;font-family:\"" + std::string(kVgaFontFamily) +
           "\",monospace;font-size:16px;line-height:1;font-variant-ligatures:none;font-kerning:none;color:" +
           std::string(Foreground(page)) + ";--b:" + std::string(Background(page)) + "}\n";
    css += "main div{height:1em;width:fit-content;white-space:pre;background:var(--b)}\n";
    css += "main span{display:inline-flex;align-items:center;height:1em;vertical-align:top}\n";
    css += "main i{display:inline-block;width:.5em;height:1em;vertical-align:top;font-style:normal}\n";
    for (int digit = 0; digit < 16; ++digit)
        css += EndingIn(digit) + "{color:" + std::string(kPalette[static_cast<std::size_t>(digit)]) + "}\n";
    for (int digit = 0; digit < kBackgrounds; ++digit) {
        const std::string rgb(kPalette[static_cast<std::size_t>(digit)]);
        css += StartingWith(digit) + "," + StartingWith(digit + kBackgrounds) + "{background:linear-gradient(" + rgb +
               "," + rgb + ") 50%/100% 1em no-repeat;--b:" + rgb + "}\n";
    }
    css += kDrawnGlyphStyle;  // after the backgrounds, which they take in
    css += OwnDrawnGlyphRules(look.drawnGlyph);
    const std::string blink = BlinkSelectors();
    css += blink + "{animation:blink 1s step-end infinite}\n";
    css += "@keyframes blink{50%{color:transparent}}\n";
    css += "@media (prefers-reduced-motion: reduce){" + blink + "{animation:none}}\n";
    return css;
}

// A code page 437 character as the page's text: its glyph, the hard space as
// U+00A0, the two characters that text may not hold as they are (& and <) as
// references; " and > stand as they are (the one attribute with text, the
// description, takes " as a reference too).
std::string CellText(std::uint8_t character) {
    switch (character) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case 0xFF: return "\u00a0";
    default: return std::string(GlyphUtf8(character));
    }
}

constexpr std::string_view kHidden = " aria-hidden=true>";
// A span's start in an attribute not the page's: "<span class=c1f>", and as
// hidden from screen readers "<span class=c1f aria-hidden=true>". In the
// page's attribute a span has no class.
std::string SpanStart(ScreenAttribute attribute, bool hidden) {
    std::string tag = "<span class=c00";
    tag[13] = kHexDigits[attribute >> 4];
    tag[14] = kHexDigits[attribute & 0x0F];
    return tag + (hidden ? std::string(kHidden) : ">");
}
constexpr std::string_view kPageSpanStart = "<span>";
constexpr std::string_view kOwnDrawnCell = "<i></i>";
constexpr std::string_view kPageHiddenStart = "<span aria-hidden=true>";

// A blank shows only its background: it looks the same in any attribute of
// that background.
bool LooksAlikeIn(const Cell& cell, ScreenAttribute attribute) {
    return cell.attribute == attribute ||
           (IsBlankCell(cell) && (cell.attribute & kBackgroundBits) == (attribute & kBackgroundBits));
}

// A run of a row's cells, and the element it is put in: none for blanks on
// the page's background (Bare), a span for text and for the shades (hidden
// from screen readers).
enum class RunKind : std::uint8_t { Bare, Text, Shade };
struct Run {
    RunKind kind = RunKind::Bare;
    ScreenAttribute attribute = 0;
};

// What a character is to the runs: a blank, which goes on in any run on its
// background; a glyph of text or a shade, which goes on in a run of its kind
// and attribute; a drawn glyph, an element of its own.
enum class Glyph : std::uint8_t { Blank, Text, Shade, Drawn };

Glyph GlyphOf(std::uint8_t character) {
    if (IsBlankCell({character, 0})) return Glyph::Blank;
    if (IsShadeGlyph(character)) return Glyph::Shade;
    return IsDrawnGlyph(character) ? Glyph::Drawn : Glyph::Text;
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
constexpr std::size_t kSpanSlot = 40;  // "<span class=c1f aria-hidden=true>"
constexpr std::string_view kSpanEnd = "</span>";
constexpr std::string_view kRowStart = "<div>";
constexpr std::string_view kRowEnd = "</div>\n";
// A row's HTML at its longest: an element for every cell, a hidden span's
// the longest.
constexpr std::size_t kMaxRowHtml =
    kRowStart.size() + kPageColumns * (kSpanSlot + kSpanEnd.size() + kTextSlot) + kRowEnd.size();

struct Pieces {
    std::array<Piece<kTextSlot>, 256> text;
    std::array<Glyph, 256> glyph;
    // By attribute: the span's start, and the hidden span's.
    std::array<Piece<kSpanSlot>, 256> spanStart;
    std::array<Piece<kSpanSlot>, 256> hiddenStart;
    // By character: a drawn glyph's cell in the page's attribute.
    std::array<Piece<kSpanSlot>, 256> drawnCell;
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
        const auto attribute = static_cast<ScreenAttribute>(value);
        const auto character = static_cast<std::uint8_t>(value);
        made.text[value] = PieceOf<kTextSlot>(CellText(character));
        made.glyph[value] = GlyphOf(character);
        made.drawnCell[value] = PieceOf<kSpanSlot>("<i class=" + std::string(GlyphUtf8(character)) + "></i>");
        made.spanStart[value] = PieceOf<kSpanSlot>(SpanStart(attribute, false));
        made.hiddenStart[value] = PieceOf<kSpanSlot>(SpanStart(attribute, true));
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

char* Put(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// A drawn glyph's cell: an empty <i>, its class the glyph (with the
// attribute's digits around it when it is not the page's: c1═f), which the
// style draws by; none for the page's own drawn glyph in its attribute. It
// holds no text, so that a screen reader has nothing to read and a copy
// nothing of the frame.
char* PutDrawnCell(char* out, const Cell& cell, const HtmlPageLook& look, const Pieces& pieces) {
    if (cell.attribute == look.attribute)
        return cell.character == look.drawnGlyph ? Put(out, kOwnDrawnCell) : Put(out, pieces.drawnCell[cell.character]);
    out = Put(out, "<i class=c");
    *out++ = kHexDigits[cell.attribute >> 4];
    out = Put(out, GlyphUtf8(cell.character));
    *out++ = kHexDigits[cell.attribute & 0x0F];
    return Put(out, "></i>");
}

// The run a cell of text starts.
Run RunOf(const Cell& cell, ScreenAttribute page, const Pieces& pieces) {
    if (pieces.glyph[cell.character] == Glyph::Shade) return {RunKind::Shade, cell.attribute};
    if (pieces.glyph[cell.character] == Glyph::Blank && LooksAlikeIn(cell, page)) return {RunKind::Bare, page};
    return {RunKind::Text, cell.attribute};
}

// Whether the cell goes on in the run: a blank on its background, a glyph
// of its kind and attribute.
bool GoesOn(const Run& run, const Cell& cell, const Pieces& pieces) {
    switch (pieces.glyph[cell.character]) {
    case Glyph::Blank: return LooksAlikeIn(cell, run.attribute);
    case Glyph::Text: return run.kind == RunKind::Text && cell.attribute == run.attribute;
    case Glyph::Shade: return run.kind == RunKind::Shade && cell.attribute == run.attribute;
    case Glyph::Drawn: return false;
    }
    return false;
}

char* PutRunStart(char* out, const Run& run, ScreenAttribute page, const Pieces& pieces) {
    switch (run.kind) {
    case RunKind::Bare: return out;
    case RunKind::Text:
        return run.attribute == page ? Put(out, kPageSpanStart) : Put(out, pieces.spanStart[run.attribute]);
    case RunKind::Shade:
        return run.attribute == page ? Put(out, kPageHiddenStart) : Put(out, pieces.hiddenStart[run.attribute]);
    }
    return out;
}

char* PutRunEnd(char* out, const Run& run) { return run.kind == RunKind::Bare ? out : Put(out, kSpanEnd); }

// The cells up to the last that shows anything: those after it, blanks on
// black, are left to the page's black.
std::size_t ShownCells(const PageRow& row) {
    std::size_t end = row.size();
    while (end > 0 && IsBlankCell(row[end - 1]) && (row[end - 1].attribute & kBackgroundBits) == 0) --end;
    return end;
}

// A code page 437 text as the page's text, and as an attribute's value,
// where " is a reference too.
std::string PageText(std::string_view text, const Pieces& pieces, bool inAttribute) {
    std::string value;
    for (const char c : text) {
        const Piece<kTextSlot>& piece = pieces.text[static_cast<std::uint8_t>(c)];
        if (inAttribute && c == '"') value += "&quot;";
        else value.append(piece.bytes.data(), piece.size);
    }
    return value;
}

// Whether the board has a name to give the page's title.
bool Named(std::string_view board) { return board.find_first_not_of(" \xff") != std::string_view::npos; }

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

HtmlPageLook HtmlPageLookOf(std::span<const PageRow> rows) {
    HtmlPageLook look{kEmptyPageAttribute, 0};
    if (rows.empty()) return look;
    look.attribute = rows.front().front().attribute & static_cast<ScreenAttribute>(~kBlinkBit);
    std::array<std::size_t, 256> rowsHolding{};
    for (const PageRow& row : rows.first(std::min(rows.size(), kHtmlLookRows))) {
        std::array<bool, 256> held{};
        for (const Cell& cell : row)
            if (IsDrawnGlyph(cell.character) && cell.attribute == look.attribute) held[cell.character] = true;
        for (std::size_t glyph = 0; glyph < held.size(); ++glyph) rowsHolding[glyph] += held[glyph];
    }
    const auto most = std::max_element(rowsHolding.begin(), rowsHolding.end());
    if (*most > 0) look.drawnGlyph = static_cast<std::uint8_t>(most - rowsHolding.begin());
    return look;
}

char* PutHtmlRow(char* out, const PageRow& row, const HtmlPageLook& look) {
    const ScreenAttribute page = look.attribute;
    static_assert(kHtmlRowRoom >= kMaxRowHtml + kSpanSlot,
                  "a row's longest HTML, and a whole slot copied past it, fit kHtmlRowRoom (web/web.h)");
    const Pieces& pieces = PagePieces();
    out = Put(out, kRowStart);
    Run run{RunKind::Bare, page};
    const std::size_t shown = ShownCells(row);
    std::size_t cell = 0;
    while (true) {
#if PLACARDSMITH_SSE2
        if (run.kind == RunKind::Text) {
            const __m128i key = OctetKey(run.attribute);
            while (cell + kOctet <= shown && PutPlainOctet(out, &row[cell], key)) cell += kOctet;
        }
#endif
        for (; cell < shown && GoesOn(run, row[cell], pieces); ++cell) out = Put(out, pieces.text[row[cell].character]);
        if (cell == shown) break;
        out = PutRunEnd(out, run);
        const Cell& first = row[cell++];
        if (pieces.glyph[first.character] == Glyph::Drawn) {
            out = PutDrawnCell(out, first, look, pieces);
            run = {RunKind::Bare, page};
            continue;
        }
        run = RunOf(first, page, pieces);
        out = PutRunStart(out, run, page, pieces);
        out = Put(out, pieces.text[first.character]);
    }
    out = PutRunEnd(out, run);
    return Put(out, kRowEnd);
}

// The line is kept from the second of rows alike on, so that a row unlike
// the one before costs a comparison and the row's copy alone. Gain: see
// bench/README.md's ledger.
char* PutHtmlRowAfter(char* out, const PageRow& row, const HtmlPageLook& look, HtmlRowMemo& memo) {
    // Compared as bytes, which a cell is (console.h): the cells' == a cell at a time costs ten times as much.
    const bool alike = memo.rowHeld && std::memcmp(row.data(), memo.row.data(), sizeof row) == 0;
    if (alike && memo.lineHeld) {
        std::memcpy(out, memo.line.data(), memo.size);
        return out + memo.size;
    }
    char* const end = PutHtmlRow(out, row, look);
    if (alike) {
        memo.size = static_cast<std::size_t>(end - out);
        std::memcpy(memo.line.data(), out, memo.size);
        memo.lineHeld = true;
    } else {
        memo.row = row;
        memo.rowHeld = true;
        memo.lineHeld = false;
    }
    return end;
}

void AppendHtmlRow(std::string& html, const PageRow& row, const HtmlPageLook& look) {
    std::array<char, kHtmlRowRoom> buffer;
    const char* const end = PutHtmlRow(buffer.data(), row, look);
    html.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

std::string HtmlPageHead(std::string_view title, const HtmlPageLook& look) {
    const Pieces& pieces = PagePieces();
    const bool named = Named(title);
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    html += "<meta name=\"description\" content=\"" +
            (named ? "A bulletin of " + PageText(title, pieces, true) : std::string("A bulletin")) +
            ", as its callers see it\">\n";
    html += "<title>" + (named ? PageText(title, pieces, false) : std::string("Bulletin")) + "</title>\n<style>\n";
    html += StyleSheet(look);
    html += "</style>\n</head>\n<body>\n<main>\n";
    return html;
}

std::string_view HtmlPageTail() { return "</main>\n</body>\n</html>\n"; }

std::string HtmlPage(const std::vector<PageRow>& rows, std::string_view title) {
    const HtmlPageLook look = HtmlPageLookOf(rows);
    std::string html = HtmlPageHead(title, look);
    HtmlRowMemo memo;
    std::array<char, kHtmlRowRoom> line;
    for (const PageRow& row : rows)
        html.append(line.data(), static_cast<std::size_t>(PutHtmlRowAfter(line.data(), row, look, memo) - line.data()));
    html += HtmlPageTail();
    return html;
}
