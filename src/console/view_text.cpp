// --view's text form, where there is no terminal: every row the driver
// draws, scrolled off or left on the page, as UTF-8 with the renderer's
// colour sequences. The rule is WriteDrawnRowsCellByCell: the file fed to the
// driver, every row drawn into the page's cells, each row made into text
// from its cells (AppendRowText). WriteDrawnRows gives the same bytes by two
// fast paths, each with its gain beside it:
//   - TakePlainCells, eight cells of printable ASCII in one colour made into
//     text at once inside AppendRowText: ConsoleView.TheFastRowTextIsTheCellByCellOne;
//   - plain lines (a row that cannot wrap, drawn on the page's last row,
//     made into text straight from its bytes with no cell stored,
//     TakeShapedLine taking a line shaped like the last one around its run of
//     characters, DrawUntilPlain giving up on a piece after four tries):
//     ConsoleView.PlainLinesAreTheRowsTheDriverDraws, and the ansi fuzz
//     target and its model test (model.ansi), which hold the text form of
//     every feed, whole and in pieces, to the rule.
// With PLACARDSMITH_SSE2 off, TakePlainCells and TakeShapedLine are left
// out and the scans go a byte at a time.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "console_private.h"

namespace {

// The text form writes its rows out once they make this much.
constexpr std::size_t kTextOutBytes = 64 * 1024;

}  // namespace

namespace {

// A glyph or a colour sequence, held so that it is copied in one move.
struct ShortBytes {
    std::array<char, 16> bytes{};
    std::size_t length = 0;
};
using ShortBytesTable = std::array<ShortBytes, 256>;

ShortBytes HeldAsShortBytes(std::string_view text) {
    ShortBytes held;
    std::memcpy(held.bytes.data(), text.data(), text.size());
    held.length = text.size();
    return held;
}

// GlyphUtf8 and ColorSequence of every byte, made once.
const ShortBytesTable& Glyphs() {
    static const ShortBytesTable table = [] {
        ShortBytesTable glyphs;
        for (int c = 0; c < 256; ++c) glyphs[c] = HeldAsShortBytes(GlyphUtf8(static_cast<std::uint8_t>(c)));
        return glyphs;
    }();
    return table;
}
const ShortBytesTable& Colors() {
    static const ShortBytesTable table = [] {
        ShortBytesTable colors;
        for (int a = 0; a < 256; ++a) colors[a] = HeldAsShortBytes(ColorSequence(static_cast<ScreenAttribute>(a)));
        return colors;
    }();
    return table;
}

constexpr std::string_view kResetColors = "\x1b[0m";
// The most a row's text takes, with a colour before each cell and room for
// the last move of sixteen bytes.
constexpr std::size_t kMostRowTextBytes = kPageColumns * (16 + 4) + 16;
// The rows above the cursor's when it stands on the page's last row.
constexpr std::size_t kRowsAbove = kPageRows - 1;

// The rows as text, gathered into a buffer of a fixed size that is handed
// out whenever it is nearly full. Its bytes are written before they are
// read: the buffer is not cleared first.
struct RowsText {
    std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kTextOutBytes + kMostRowTextBytes);
    std::size_t used = 0;
};

void HandOut(RowsText& text, const RowsOut& write) {
    write(std::string_view(text.buffer.get(), text.used));
    text.used = 0;
}

#if PLACARDSMITH_SSE2
constexpr std::size_t kPlainCells = 8;

// The fast path of AppendRowText, for most of a bulletin: eight cells at
// once when all are in the current colour and hold printable ASCII, whose
// glyphs are the characters themselves (ConsoleView.TheFastRowTextIsTheCellByCellOne
// holds the two equal). Their characters are written; false, and nothing
// written, for any other eight. Gain (as measured at the top of
// ansi_fast.cpp, the rows made into text): 935 instructions a kept R row
// against 1,545, 0.40 the time; 0.51 on M.
bool TakePlainCells(const Cell* cells, ScreenAttribute current, char*& out) {
    const __m128i eight = EightCells(cells);
    if (_mm_movemask_epi8(NotPrintableIn(eight, current)) != 0) return false;
    PutCharactersOf(out, eight);
    out += kPlainCells;
    return true;
}
#endif

// One row as UTF-8 with the renderer's colour sequences, trailing blanks
// dropped, the colours reset at its end, and a line end.
void AppendRowText(RowsText& text, const PageRow& row) {
    const auto end = std::find_if(row.rbegin(), row.rend(), [](const Cell& cell) { return !IsBlankCell(cell); });
    const auto length = static_cast<std::size_t>(row.rend() - end);
    const ShortBytesTable& glyphs = Glyphs();
    const ShortBytesTable& colors = Colors();
    char* out = text.buffer.get() + text.used;
    ScreenAttribute current = kDefaultAttribute;
    for (std::size_t index = 0; index < length; ++index) {
#if PLACARDSMITH_SSE2
        while (index + kPlainCells <= length && TakePlainCells(&row[index], current, out)) index += kPlainCells;
        if (index == length) break;
#endif
        const Cell& cell = row[index];
        if (cell.attribute != current) {
            const ShortBytes& color = colors[cell.attribute];
            std::memcpy(out, color.bytes.data(), color.bytes.size());
            out += color.length;
            current = cell.attribute;
        }
        const ShortBytes& glyph = glyphs[cell.character];
        std::memcpy(out, glyph.bytes.data(), 4);  // a glyph is at most three bytes
        out += glyph.length;
    }
    if (current != kDefaultAttribute) {
        std::memcpy(out, kResetColors.data(), kResetColors.size());
        out += kResetColors.size();
    }
    *out++ = '\n';
    text.used = static_cast<std::size_t>(out - text.buffer.get());
}

void AppendRow(RowsText& text, const PageRow& row, const RowsOut& write) {
    AppendRowText(text, row);
    if (text.used >= kTextOutBytes) HandOut(text, write);
}

// A plain line: bytes that, from column 1 of a blank row, draw at most 79
// cells on it (so that it never wraps) with text, colour sequences and tabs
// alone, then CR LF; at most kHeldLineBytes of them. Drawn on the page's
// last row, a plain line's row is what its bytes alone make it: its text is
// made straight from them, no cell stored, and handed out when the row
// scrolls off the page. Only when bytes that are no plain line come while
// its row is still on the page (they may move the cursor up to it) does the
// driver draw it on its row.
constexpr std::size_t kHeldLineBytes = 1024;
constexpr std::size_t kMostPlainCells = kPageColumns - 1;

// How the bytes at the start of a piece's rest stand: a plain line, no
// plain line, or the start of one that the piece ends in.
enum class LineForm { Plain, NotPlain, Cut };
// Small enough to be returned in registers (a plain line is at most
// kHeldLineBytes, its text kMostRowTextBytes).
struct MadeLine {
    LineForm form = LineForm::NotPlain;
    std::uint32_t bytes = 0;      // a plain line's, its CR LF included
    std::uint32_t textBytes = 0;  // its text's
};

// Whether the bytes from an ESC to the end of what was read may be the
// start of a colour sequence.
bool MayStartColorSequence(const char* escape, const char* end) {
    if (end - escape < 2) return true;
    if (escape[1] != '[') return false;
    return std::all_of(escape + 2, end, [](char byte) { return (byte >= '0' && byte <= '9') || byte == ';'; });
}

bool IsPrintableAscii(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

// GlyphUtf8's and ColorSequence's tables, looked up once.
struct TextTables {
    const ShortBytes* glyphs = Glyphs().data();
    const ShortBytes* colors = Colors().data();
};

// A plain line's text as it is made. The run of printable ASCII put last is
// looked through for its last cell that is no blank only when nothing
// after it turns out to be one (a bulletin's text is followed by its frame).
struct LineText {
    // A run of printable ASCII: where its bytes are, how many, where its
    // text starts and in what colour.
    struct Run {
        const char* bytes = nullptr;
        std::size_t length = 0;
        char* text = nullptr;
        ScreenAttribute color = kDefaultAttribute;
    };
    TextTables tables;
    char* out = nullptr;                            // where the next cell's text goes
    char* kept = nullptr;                           // past the last cell known to be no blank
    ScreenAttribute current = kDefaultAttribute;    // the colour in force at out
    ScreenAttribute keptColor = kDefaultAttribute;  // and at kept
    std::size_t cells = 0;
    Run latest;                // the run put last
    bool latestLooked = true;  // it was looked through, or a cell after it is no blank
    Run longest;               // the longest run, for LearnShape
};

[[gnu::always_inline]] inline void PutColor(LineText& line, ScreenAttribute attribute) {
    if (attribute == line.current) return;
    std::memcpy(line.out, line.tables.colors[attribute].bytes.data(), sizeof(ShortBytes::bytes));
    line.out += line.tables.colors[attribute].length;
    line.current = attribute;
}

// Past the last byte of text that is no blank; nullptr when all are blanks.
const char* PastLastDrawn(const char* text, std::size_t length) {
#if PLACARDSMITH_SSE2
    for (; length >= 16; length -= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + length - 16));
        const auto drawn =
            ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(' ')))) & 0xFFFFu;
        if (drawn != 0) return text + length - 16 + std::bit_width(drawn);
    }
#endif
    for (; length > 0; --length)
        if (text[length - 1] != ' ') return text + length;
    return nullptr;
}

// The run put last looked through, if it was not: kept past its last cell
// that is no blank, if it has one.
[[gnu::always_inline]] inline void KeepLastOfRun(LineText& line) {
    if (line.latestLooked) return;
    line.latestLooked = true;
    if (const char* past = PastLastDrawn(line.latest.text, line.latest.length); past != nullptr) {
        line.kept = line.latest.text + (past - line.latest.text);
        line.keptColor = line.latest.color;
    }
}

// Cells of printable ASCII, whose glyphs are the characters themselves;
// false when the row would have more cells than a plain line.
[[gnu::always_inline]] inline bool PutRun(LineText& line, const char* bytes, std::size_t length,
                                          ScreenAttribute attribute) {
    line.cells += length;
    if (line.cells > kMostPlainCells) return false;
    PutColor(line, attribute);
    std::memcpy(line.out, bytes, length);
    KeepLastOfRun(line);
    line.latest = {bytes, length, line.out, line.current};
    line.latestLooked = false;
    if (line.latest.length > line.longest.length) line.longest = line.latest;
    line.out += length;
    return true;
}

// A cell of another glyph; NUL and FFh are blanks.
[[gnu::always_inline]] inline void PutGlyph(LineText& line, std::uint8_t byte, ScreenAttribute attribute) {
    PutColor(line, attribute);
    std::memcpy(line.out, line.tables.glyphs[byte].bytes.data(), 4);  // a glyph is at most three bytes
    line.out += line.tables.glyphs[byte].length;
    if (byte != 0 && byte != 0xFF) {
        line.kept = line.out;
        line.keptColor = line.current;
        line.latestLooked = true;
    }
}

// A tab's blanks up to the next stop; false when the row would have more
// cells than a plain line.
[[gnu::always_inline]] inline bool PutTab(LineText& line, ScreenAttribute attribute) {
    const std::size_t blanks = kConsoleTabWidth - line.cells % kConsoleTabWidth;
    line.cells += blanks;
    if (line.cells > kMostPlainCells) return false;
    PutColor(line, attribute);
    std::memcpy(line.out, "        ", kConsoleTabWidth);
    line.out += blanks;
    return true;
}

// The text's end: the trailing blanks dropped, as AppendRowText drops them.
[[gnu::always_inline]] inline std::size_t EndLineText(LineText& line, char* out) {
    KeepLastOfRun(line);
    char* text = line.kept;
    if (line.keptColor != kDefaultAttribute) {
        std::memcpy(text, kResetColors.data(), kResetColors.size());
        text += kResetColors.size();
    }
    *text++ = '\n';
    return static_cast<std::size_t>(text - out);
}

// How a step of a plain line ended.
enum class Step { Next, End, NotPlain, Cut };

// The byte at at, no printable ASCII, taken in a plain line: a colour
// sequence, the line's CR LF, a tab or another glyph; at set past it.
[[gnu::always_inline]] inline Step TakeSpecial(LineText& line, AnsiState& ansi, const char*& at, const char* end) {
    const auto byte = static_cast<std::uint8_t>(*at);
    if (byte == kEscape) {
        const std::size_t taken = TakeAnsiColor(ansi, std::string_view(at, static_cast<std::size_t>(end - at)));
        if (taken == 0) return MayStartColorSequence(at, end) ? Step::Cut : Step::NotPlain;
        at += taken;
        return Step::Next;
    }
    if (byte == kReturn) {
        if (at + 1 == end) return Step::Cut;
        return at[1] == kLineFeed ? Step::End : Step::NotPlain;
    }
    if (byte == kTab) {
        ++at;
        return PutTab(line, ansi.attribute) ? Step::Next : Step::NotPlain;
    }
    if (IsConsoleControl(byte) || ++line.cells > kMostPlainCells) return Step::NotPlain;
    PutGlyph(line, byte, ansi.attribute);
    ++at;
    return Step::Next;
}

// The shape of the last plain line that had one: the bytes before and
// after its longest run of printable ASCII (a bulletin's frame, colours and
// CR LF), the text they make, and the driver's colour before and after. A
// line that starts in the same colour with the same bytes around a run of
// printable ASCII of any length (one at least, within the row) has the same
// text around its run, whose trailing blanks are kept (the shape is only
// learned from a line with a cell that is no blank after its run), and
// leaves the same colour.
constexpr std::size_t kShapeBytes = 32;
constexpr std::size_t kShapeTextBytes = 64;
struct LineShape {
    bool known = false;
    ScreenAttribute startColor = kDefaultAttribute;
    ScreenAttribute endColor = kDefaultAttribute;
    std::array<char, kShapeBytes> before{};
    std::array<char, kShapeBytes> after{};  // ends with the CR LF
    std::uint32_t beforeIgnored = 0;        // one bit for each byte past the bytes
    std::uint32_t afterIgnored = 0;
    std::size_t beforeLength = 0;
    std::size_t afterLength = 0;
    std::size_t mostRun = 0;  // the run's most cells
    std::size_t lastRun = 0;  // the last shaped line's run, the next one's guess
    std::array<char, kShapeTextBytes> textBefore{};
    std::array<char, kShapeTextBytes> textAfter{};  // ends with the line end
    std::size_t textBeforeLength = 0;
    std::size_t textAfterLength = 0;
};

// A pattern of up to 32 bytes, and one bit for each byte past them.
std::uint32_t SetPattern(std::array<char, kShapeBytes>& pattern, const char* bytes, std::size_t length) {
    pattern.fill(0);
    std::memcpy(pattern.data(), bytes, length);
    return length == kShapeBytes ? 0 : ~std::uint32_t{0} << length;
}

void LearnShape(LineShape& shape, const LineText& line, const char* bytes, std::size_t length, char* out,
                std::size_t textLength, ScreenAttribute startColor, ScreenAttribute endColor) {
    const LineText::Run& run = line.longest;
    if (run.length == 0) return;
    const auto beforeLength = static_cast<std::size_t>(run.bytes - bytes);
    const std::size_t afterLength = length - beforeLength - run.length;
    const auto textBeforeLength = static_cast<std::size_t>(run.text - out);
    const std::size_t textAfterLength = textLength - textBeforeLength - run.length;
    const bool fits = beforeLength <= kShapeBytes && afterLength <= kShapeBytes &&
                      textBeforeLength <= kShapeTextBytes && textAfterLength <= kShapeTextBytes;
    if (!fits || line.kept <= run.text + run.length) return;
    shape.known = true;
    shape.startColor = startColor;
    shape.endColor = endColor;
    shape.beforeIgnored = SetPattern(shape.before, bytes, beforeLength);
    shape.afterIgnored = SetPattern(shape.after, run.bytes + run.length, afterLength);
    shape.beforeLength = beforeLength;
    shape.afterLength = afterLength;
    shape.mostRun = kMostPlainCells - (line.cells - run.length);
    shape.lastRun = run.length;
    std::memcpy(shape.textBefore.data(), out, textBeforeLength);
    std::memcpy(shape.textAfter.data(), run.text + run.length, textAfterLength);
    shape.textBeforeLength = textBeforeLength;
    shape.textAfterLength = textAfterLength;
}

#if PLACARDSMITH_SSE2
// The bytes that are no printable ASCII among sixteen, a bit each.
unsigned NotPrintableBits(const char* bytes) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i fromBlank = _mm_sub_epi8(chunk, _mm_set1_epi8(0x20));
    const __m128i printable = _mm_cmpeq_epi8(_mm_min_epu8(fromBlank, _mm_set1_epi8(0x7E - 0x20)), fromBlank);
    return ~static_cast<unsigned>(_mm_movemask_epi8(printable)) & 0xFFFFu;
}

// Whether the 32 bytes at bytes start with the pattern's bytes.
bool StartsWithPattern(const char* bytes, const std::array<char, kShapeBytes>& pattern, std::uint32_t ignored) {
    const auto same = [&](std::size_t at) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        const __m128i expected = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern.data() + at));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, expected)));
    };
    return (same(0) | same(16) << 16 | ignored) == 0xFFFFFFFF;
}

void CopySixtyFour(char* out, const char* bytes) {
#pragma GCC unroll 4
    for (std::size_t at = 0; at < kShapeTextBytes; at += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)));
}

// The length of the run at run that ends where the last shaped line's
// did, its text copied to out; 0 when it does not end there. A bulletin's
// rows are padded to one width: each load's address is known before the
// one before it is looked at.
std::size_t SameRun(const LineShape& shape, const char* run, char* out) {
    const std::size_t length = shape.lastRun;
    unsigned stops = 0;
    std::size_t at = 0;
    for (; at + 16 <= length; at += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + at)));
        stops |= NotPrintableBits(run + at);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + at)));
    stops |= NotPrintableBits(run + at) & ((1u << (length - at)) - 1);
    return stops == 0 && StartsWithPattern(run + length, shape.after, shape.afterIgnored) ? length : 0;
}

// The length of the run of printable ASCII at run, at most the shape's
// most and one, copied to out.
std::size_t MeasuredRun(const LineShape& shape, const char* run, char* out) {
    // Sixteen bytes a step while all are text, so that the next step's load
    // does not wait for this one's count.
    std::size_t length = 0;
    for (; length <= shape.mostRun; length += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + length),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + length)));
        if (const unsigned stops = NotPrintableBits(run + length); stops != 0)
            return length + static_cast<std::size_t>(std::countr_zero(stops));
    }
    return length;
}

// The text of a plain line of the shape learned last, which bytes start
// with when it is one (Plain): the shape's text, the run, the shape's text.
// It must give what MakePlainLineText's steps give for the line
// (ConsoleView.PlainLinesAreTheRowsTheDriverDraws, the ansi fuzz target).
// Gain against the steps alone (driver-alone text): a 100,000-line
// bulletin of 60-character lines 42.4 against 104.1 million instructions,
// one of 80,000 lines of random letters 35.0 against 84.3; time 0.48.
MadeLine TakeShapedLine(LineShape& shape, AnsiState& ansi, const char* bytes, const char* end, char* out) {
    // What may be read: the patterns' 32 bytes and the run's sixteens.
    const std::size_t readable = shape.beforeLength + shape.mostRun + 16 + kShapeBytes;
    if (!shape.known || ansi.attribute != shape.startColor || end - bytes < static_cast<std::ptrdiff_t>(readable) ||
        !StartsWithPattern(bytes, shape.before, shape.beforeIgnored))
        return {};
    CopySixtyFour(out, shape.textBefore.data());
    const char* run = bytes + shape.beforeLength;
    char* runText = out + shape.textBeforeLength;
    std::size_t length = SameRun(shape, run, runText);
    if (length == 0) {
        length = MeasuredRun(shape, run, runText);
        if (length == 0 || length > shape.mostRun || !StartsWithPattern(run + length, shape.after, shape.afterIgnored))
            return {};
        shape.lastRun = length;
    }
    CopySixtyFour(runText + length, shape.textAfter.data());
    ansi.attribute = shape.endColor;
    return {LineForm::Plain, static_cast<std::uint32_t>(shape.beforeLength + length + shape.afterLength),
            static_cast<std::uint32_t>(shape.textBeforeLength + length + shape.textAfterLength)};
}
#endif

// The text of the plain line that starts at bytes (before end), written at
// out (kMostRowTextBytes of room): the text that AppendRowText makes of the
// row the driver draws of the line on a blank row, in the driver's colour
// and leaving it as the driver does (ConsoleView.PlainLinesAreTheRowsTheDriverDraws
// and the ansi fuzz target hold the two equal). NotPlain and Cut leave the
// driver's colour as it was. The plain lines' gain against drawing every
// row (WriteDrawnRowsCellByCell), driver-alone text: the bulletins above
// 42.4 against 111.0 and 35.0 against 89.9 million instructions, time 0.59
// and 0.50 (the steps alone, without the shapes, 84.3 against 89.9 and no
// time: they are what a shape is learned from).
MadeLine MakePlainLineText(const TextTables& tables, LineShape& shape, AnsiState& ansi, const char* bytes,
                           const char* end, char* out) {
#if PLACARDSMITH_SSE2
    if (const MadeLine shaped = TakeShapedLine(shape, ansi, bytes, end, out); shaped.form == LineForm::Plain)
        return shaped;
#endif
    const ScreenAttribute before = ansi.attribute;
    const char* const limit = std::min(end, bytes + kHeldLineBytes);
    LineText line;
    line.tables = tables;
    line.out = line.kept = out;
    const char* at = bytes;
    Step step = Step::Next;
    while (step == Step::Next) {
        if (at >= limit) {
            step = at == end ? Step::Cut : Step::NotPlain;
        } else if (IsPrintableAscii(static_cast<std::uint8_t>(*at))) {
            const char* runEnd = at + 1;
            while (runEnd < limit && IsPrintableAscii(static_cast<std::uint8_t>(*runEnd))) ++runEnd;
            if (!PutRun(line, at, static_cast<std::size_t>(runEnd - at), ansi.attribute)) step = Step::NotPlain;
            at = runEnd;
        } else {
            step = TakeSpecial(line, ansi, at, end);
        }
    }
    if (step == Step::End && at + 2 - bytes <= static_cast<std::ptrdiff_t>(kHeldLineBytes)) {
        const MadeLine made{LineForm::Plain, static_cast<std::uint32_t>(at + 2 - bytes),
                            static_cast<std::uint32_t>(EndLineText(line, out))};
        LearnShape(shape, line, bytes, made.bytes, out, made.textBytes, before, ansi.attribute);
        return made;
    }
    ansi.attribute = before;
    // The start of a line is carried on into the next piece while it may still be held.
    const bool cut = step == Step::Cut && end - bytes <= static_cast<std::ptrdiff_t>(kHeldLineBytes);
    return {cut ? LineForm::Cut : LineForm::NotPlain};
}

// A plain line taken, its row not yet scrolled off: its bytes up to its CR
// (in the piece they came in, or held), the driver's colour at its start,
// whether its row was blanked in that colour when it scrolled in (every
// plain line's but the first's, which is drawn on the blank row the driver
// left) and its text: in its slot of TextForm::texts, or in the rows' text
// from textAt on.
struct WaitingLine {
    std::string_view bytes;
    ScreenAttribute attribute = kDefaultAttribute;
    bool blankedRow = false;
    bool held = false;
    std::size_t textBytes = 0;
    std::size_t textAt = 0;
};

// The text form as it goes: the page and the driver, the rows handed out
// as text. While plain lines are taken (plain), the cursor stands in column
// 1 of the last row, and the rows above it are, from the top, the driver's,
// then the plain lines' that wait (in a ring, oldest first), whose cells
// were never stored. The rows that scroll in are blanked only when the
// driver draws on them again (StopPlainLines).
struct TextForm {
    TextPage page;
    AnsiState ansi;
    std::vector<PageRow> scrolledOff;
    RowsText text;
    TextTables tables;
    LineShape shape;
    bool plain = false;
    LineForm stop = LineForm::NotPlain;  // how the bytes stood where the last plain line was not taken
    std::array<WaitingLine, kPageRows> waiting{};
    std::size_t firstWaiting = 0;
    std::size_t waitingCount = 0;
    // Once every row above the cursor's is a waiting line's, their texts
    // stand at the end of the rows' text, in order, each new one put there
    // at once: they are taken back if the lines stop, and only the text
    // before them is handed out.
    bool textsInOutput = false;
    // A slot a waiting line, for its bytes once its piece is gone and for
    // its text.
    std::unique_ptr<char[]> held = std::make_unique_for_overwrite<char[]>(kPageRows * kHeldLineBytes);
    std::unique_ptr<char[]> texts = std::make_unique_for_overwrite<char[]>(kPageRows * kMostRowTextBytes);
    // The start of a plain line that a piece ended in.
    std::array<char, kHeldLineBytes> carried{};
    std::size_t carriedBytes = 0;
};

std::size_t SlotAfter(std::size_t slot, std::size_t count) {
    const std::size_t next = slot + count;
    return next < kPageRows ? next : next - kPageRows;
}
std::size_t NextSlot(const TextForm& form) { return SlotAfter(form.firstWaiting, form.waitingCount); }
char* HeldBytes(TextForm& form, std::size_t slot) { return form.held.get() + slot * kHeldLineBytes; }
char* SlotText(TextForm& form, std::size_t slot) { return form.texts.get() + slot * kMostRowTextBytes; }

// The bytes through the driver a few rows' worth at a time, each row that
// scrolls off made into text while it is in the cache.
void DrawRows(TextForm& form, std::string_view bytes, const RowsOut& write) {
    for (std::size_t at = 0; at < bytes.size(); at += kDrawnPieceBytes) {
        FeedAnsi(form.page, form.ansi, bytes.substr(at, kDrawnPieceBytes));
        for (const PageRow& row : form.scrolledOff) AppendRow(form.text, row, write);
        form.scrolledOff.clear();
    }
}

// The rows' text up to the waiting lines' handed out, and theirs moved to
// the buffer's start.
void HandOutBeforeWaiting(TextForm& form, const RowsOut& write) {
    if (!form.textsInOutput) {
        HandOut(form.text, write);
        return;
    }
    const std::size_t firm = form.waiting[form.firstWaiting].textAt;
    char* const buffer = form.text.buffer.get();
    write(std::string_view(buffer, firm));
    std::memmove(buffer, buffer + firm, form.text.used - firm);
    form.text.used -= firm;
    for (std::size_t index = 0; index < form.waitingCount; ++index)
        form.waiting[SlotAfter(form.firstWaiting, index)].textAt -= firm;
}

// The driver's rows above have all scrolled off: the waiting lines' texts
// move from their slots to the end of the rows' text.
void MoveTextsToOutput(TextForm& form, const RowsOut& write) {
    if (form.text.used > kTextOutBytes - kRowsAbove * kMostRowTextBytes) HandOut(form.text, write);
    for (std::size_t index = 0; index < form.waitingCount; ++index) {
        const std::size_t slot = SlotAfter(form.firstWaiting, index);
        WaitingLine& line = form.waiting[slot];
        std::memcpy(form.text.buffer.get() + form.text.used, SlotText(form, slot), line.textBytes);
        line.textAt = form.text.used;
        form.text.used += line.textBytes;
    }
    form.textsInOutput = true;
}

// The plain line at bytes taken: returns its bytes, or 0 and how the bytes
// stand (form.stop) when it is none. Its line feed scrolls the page as the
// driver scrolls it: the row it scrolls off is the oldest waiting line's,
// whose text is then the rows' own, or the driver's, made into text now.
// (A bare count returned: the line's MadeLine, kept across the calls below,
// stalled the loads that read it back.)
std::size_t TakePlainLine(TextForm& form, const char* bytes, const char* end, bool held, const RowsOut& write) {
    const ScreenAttribute attribute = form.ansi.attribute;
    const std::size_t slot = NextSlot(form);
    char* const out = form.textsInOutput ? form.text.buffer.get() + form.text.used : SlotText(form, slot);
    const MadeLine made = MakePlainLineText(form.tables, form.shape, form.ansi, bytes, end, out);
    if (made.form != LineForm::Plain) {
        form.stop = made.form;
        return 0;
    }
    const std::size_t taken = made.bytes;
    form.waiting[slot] = {
        std::string_view(bytes, taken - 2), attribute, form.plain, held, made.textBytes, form.text.used};
    if (form.textsInOutput) form.text.used += made.textBytes;
    if (++form.waitingCount == kPageRows) {
        form.firstWaiting = SlotAfter(form.firstWaiting, 1);
        --form.waitingCount;
    } else {
        AppendRowText(form.text, RowAt(form.page, 1));
        if (form.waitingCount == kRowsAbove) MoveTextsToOutput(form, write);
    }
    PassLineFeed(form.page);
    form.plain = true;
    if (form.text.used >= kTextOutBytes) HandOutBeforeWaiting(form, write);
    return taken;
}

// Plain lines taken: their bytes, and how the bytes after them stand.
struct PlainLines {
    LineForm after = LineForm::NotPlain;
    std::size_t bytes = 0;
};

PlainLines TakePlainLines(TextForm& form, std::string_view bytes, const RowsOut& write) {
    const char* const end = bytes.data() + bytes.size();
    const char* at = bytes.data();
    for (;;) {
        const std::size_t taken = TakePlainLine(form, at, end, false, write);
        if (taken == 0) return {form.stop, static_cast<std::size_t>(at - bytes.data())};
        at += taken;
    }
}

// Whether plain lines may start: the cursor in column 1 of the last row,
// which is blank.
bool OnBlankLastRow(const TextForm& form) {
    return form.page.row == kPageRows && form.page.column == 1 && form.ansi.phase == AnsiPhase::Text &&
           IsBlankRow(RowAt(form.page, kPageRows));
}

// The plain lines stop: the driver draws those that wait on their rows, as
// it would have drawn them (none wraps or scrolls), and the row the cursor
// stands on is blanked as the last line feed blanked it.
void StopPlainLines(TextForm& form) {
    if (form.textsInOutput) form.text.used = form.waiting[form.firstWaiting].textAt;
    form.textsInOutput = false;
    const ScreenAttribute attribute = form.ansi.attribute;
    for (std::size_t index = 0; index < form.waitingCount; ++index) {
        const WaitingLine& line = form.waiting[SlotAfter(form.firstWaiting, index)];
        form.page.row = kPageRows - static_cast<int>(form.waitingCount - index);
        form.page.column = 1;
        if (line.blankedRow) MutableRow(form.page, form.page.row).fill(Cell{' ', line.attribute});
        form.ansi.attribute = line.attribute;
        FeedAnsi(form.page, form.ansi, line.bytes);
    }
    form.page.row = kPageRows;
    form.page.column = 1;
    form.ansi.attribute = attribute;
    MutableRow(form.page, kPageRows).fill(Cell{' ', attribute});
    form.waitingCount = 0;
    form.plain = false;
}

// The lines a piece may try as plain lines and find none before the rest of
// it goes through the driver whole: a bulletin wider than the page has no
// plain line, and each try looks through most of a row before it fails.
// A 100,000-line bulletin of 0-200 characters, driver-alone text: 186
// million instructions against 327 trying every line, and 169 drawing every
// row (time alike).
constexpr int kMostMisses = 4;

// The bytes through the driver a line at a time, until plain lines start
// on a line of their own; returns the bytes taken, the first plain line's
// included. After kMostMisses lines that were none, the rest whole.
std::size_t DrawUntilPlain(TextForm& form, std::string_view bytes, const RowsOut& write) {
    std::size_t taken = 0;
    for (int misses = 0; taken < bytes.size();) {
        if (misses == kMostMisses) {
            DrawRows(form, bytes.substr(taken), write);
            return bytes.size();
        }
        const std::string_view rest = bytes.substr(taken);
        const auto* lineFeed =
            static_cast<const char*>(std::memchr(rest.data(), kLineFeed, std::min(rest.size(), kDrawnPieceBytes)));
        const std::size_t line = lineFeed == nullptr ? std::min(rest.size(), kDrawnPieceBytes)
                                                     : static_cast<std::size_t>(lineFeed - rest.data()) + 1;
        DrawRows(form, rest.substr(0, line), write);
        taken += line;
        if (lineFeed == nullptr || !OnBlankLastRow(form)) continue;
        const std::size_t first = TakePlainLine(form, bytes.data() + taken, bytes.data() + bytes.size(), false, write);
        if (first > 0) return taken + first;
        ++misses;
    }
    return taken;
}

// The plain line the last piece ended in, carried on with the start of
// this one: taken once its line feed comes, or drawn by the driver once it
// is no plain line. Returns the rest of the piece.
std::string_view TakeCarriedLine(TextForm& form, std::string_view piece, const RowsOut& write) {
    const auto* lineFeed = static_cast<const char*>(std::memchr(piece.data(), kLineFeed, piece.size()));
    const std::size_t more = lineFeed == nullptr ? piece.size() : static_cast<std::size_t>(lineFeed - piece.data()) + 1;
    const std::size_t length = std::min(form.carriedBytes + more, kHeldLineBytes);
    // Held in the slot it takes, where it stays while it waits.
    char* held = HeldBytes(form, NextSlot(form));
    std::memcpy(held, form.carried.data(), form.carriedBytes);
    std::memcpy(held + form.carriedBytes, piece.data(), length - form.carriedBytes);
    const std::size_t carried = form.carriedBytes;
    form.carriedBytes = 0;
    if (const std::size_t taken = TakePlainLine(form, held, held + length, true, write); taken > 0)
        return piece.substr(taken - carried);
    if (form.stop == LineForm::Cut && length < kHeldLineBytes) {  // the line goes on in the next piece
        std::memcpy(form.carried.data(), held, length);
        form.carriedBytes = length;
        return {};
    }
    StopPlainLines(form);
    DrawRows(form, std::string_view(held, carried), write);
    return piece;
}

// Before the next piece replaces this one: the waiting lines' bytes held.
void HoldWaitingLines(TextForm& form) {
    for (std::size_t index = 0; index < form.waitingCount; ++index) {
        const std::size_t slot = SlotAfter(form.firstWaiting, index);
        WaitingLine& line = form.waiting[slot];
        if (line.held) continue;
        std::memcpy(HeldBytes(form, slot), line.bytes.data(), line.bytes.size());
        line.bytes = std::string_view(HeldBytes(form, slot), line.bytes.size());
        line.held = true;
    }
}

void TakePiece(TextForm& form, std::string_view piece, const RowsOut& write) {
    if (form.carriedBytes > 0) piece = TakeCarriedLine(form, piece, write);
    while (!piece.empty()) {
        if (form.plain) {
            const PlainLines lines = TakePlainLines(form, piece, write);
            piece.remove_prefix(lines.bytes);
            if (lines.after == LineForm::Cut) {
                std::memcpy(form.carried.data(), piece.data(), piece.size());
                form.carriedBytes = piece.size();
                break;
            }
            StopPlainLines(form);
        }
        piece.remove_prefix(DrawUntilPlain(form, piece, write));
    }
    HoldWaitingLines(form);
}

// The rows left on the page at the end, from its top to the last one that
// is not blank.
void AppendRowsLeft(TextForm& form, const RowsOut& write) {
    int last = kPageRows;
    while (last > 0 && IsBlankRow(RowAt(form.page, last))) --last;
    for (int row = 1; row <= last; ++row) AppendRow(form.text, RowAt(form.page, row), write);
}

}  // namespace

void WriteDrawnRows(const ViewPieces& next, const RowsOut& write) {
    TextForm form;
    form.page.scrolledOff = &form.scrolledOff;  // the driver's rows: plain lines scroll with no row kept
    for (std::string_view piece = next(); !piece.empty(); piece = next()) TakePiece(form, piece, write);
    if (form.plain) {
        StopPlainLines(form);
        DrawRows(form, std::string_view(form.carried.data(), form.carriedBytes), write);
    }
    AppendRowsLeft(form, write);
    if (form.text.used > 0) HandOut(form.text, write);
}

void WriteDrawnRowsCellByCell(const ViewPieces& next, const RowsOut& write) {
    TextForm form;
    form.page.scrolledOff = &form.scrolledOff;
    for (std::string_view piece = next(); !piece.empty(); piece = next()) DrawRows(form, piece, write);
    AppendRowsLeft(form, write);
    if (form.text.used > 0) HandOut(form.text, write);
}
