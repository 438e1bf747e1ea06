// The console driver's fast paths. A bulletin is nearly all text, CR LF and a
// few colour sequences that every row repeats, and the preview sends it to the
// console device 64 KiB at a time; the paths below take such bytes in larger
// steps than the state machine (ansi.cpp) and are measured by
// bench/pipeline_bench.cpp (BM_AnsiDriver, the preview) and bench/compare.sh.
// Each of them must leave the page (its cells, cursor, scrolls and bells) and
// the driver's state (its colour, phase, saved cursor, and the parameters
// inside a sequence) that StepAnsi leaves for the same bytes taken one by one.
// What holds each to it, beside the ansi fuzz target (fuzz/ansi_fuzz.cpp),
// which holds every whole feed and its pieces to StepAnsi:
//   - TextRunLength, TakeText, the known colours, TakeColorSequence and
//     TakeParameters: ConsoleAnsi.WholeAndByteByByteFeedsDrawTheSamePage, a
//     random mix of a bulletin's sequences and text against StepAnsi;
//   - StoreText and the colours it guesses (RowColors): the same test (its
//     driver that keeps every row), and the ansi fuzz target's feeds whole;
//   - PassText (its guessed colours too, and the rows it takes by their
//     shape, PassShapedRows) and the split of a large feed:
//     ConsoleAnsi.ALargeFeedLeavesThePageThatDrawingEveryRowLeaves (rows that
//     scroll just enough after the split and one too few, state open across
//     it, rows of two shapes that a few bytes tell apart, wide rows and rows
//     counted wider than they are) and
//     ConsoleAnsi.ALargeFeedSplitsWhereTwentySevenScreenRowsFollow (a large
//     feed is split, so that the pass is taken at all, and a page's worth of
//     a bulletin's rows scrolls after the split);
//   - AnsiSplitPoint's count of a line's controls:
//     ConsoleAnsi.TheSplitPointIsTheOneTheRuleFindsByteByByte, random lines
//     against AnsiSplitPointBytewise.
//
// With PLACARDSMITH_SSE2 off (the PLACARDSMITH_PORTABLE option, or a
// processor without SSE2), the scans are the portable ones: eight bytes a
// word where the words are little-endian, else a byte at a time, and the pass
// and the stores are TakeText's.
//
// What each gains, measured 2027-01-03 with the driver alone
// (bench/driver_alone.cpp): a colour bulletin of 100,000 rows fed to FeedAnsi
// 64 KiB at a time on a page that keeps no rows, as the preview feeds it
// ("preview"), or drawn with every row kept and made into text, as --view's
// text form draws it ("kept"), or into the web page's rows, as the web copy
// does; instructions a row by callgrind, less those
// of reading the file, with the path against without it, and the processor
// time with it over the time without (15 pairs run in turn, the median of
// their ratios). Bulletins: R of compare.sh's 60-character lines, M of its
// 0-200-character ones, ART of 1-5 runs of letters a row, each after a colour
// that does not start with a reset and now and then a cursor move.
//   all of them, against StepAnsi   preview R 102 against 7,031     time 0.05
//   the known colours               preview R 102 against 963       time 0.15
//   TakeColorSequence, against      preview R 963 against 1,998     time 0.49
//     StepAnsi (no colour known)
//   TakeParameters                  preview ART 1,731 against 1,753 time 0.97
//   TextRunLength (portable build)  preview R 696 against 956       time 0.58
//   PassText                        preview R 102 against 429       time 0.29
//                                   preview M 122 against 488       time 0.49
//   PassShapedRows                  preview R 102 against 339       time 0.49
//                                   preview M 122 against 373       time 0.69
//   RowColors                       kept R 935 against 953          time 0.98
//   StoreText                       kept R 935 against 1,107        time 0.83
//                                   kept M 1,469 against 1,651      time 0.89
//   the split (AnsiSplitPoint)      preview R 102 against 492       time 0.24
//                                   preview M 122 against 644       time 0.40
//   CountControls' sixteens         preview R 102 against 136       time 0.78
// TakeParameters takes little of a bulletin (the known colours take its
// sequences) and gains on other art. TextRunLength took sixteen bytes at a
// time before its words: in a default build the pass and the stores take a
// bulletin's text first, and the sixteens gained 16 instructions a row of
// ART's 1,747 and none of R's, the time 0.98-1.02 over four runs; they were
// folded into the words. On ART the pass, the stores and the guessed colours
// cost more than they save (preview ART 1,249 instructions a row without
// PassText): a bulletin is what they are for.
#include <algorithm>
#include <bit>
#include <cstring>

#include "console_private.h"

namespace {

// The bytes from pos on, pos being at most their size.
std::string_view From(std::string_view bytes, std::size_t pos) { return {bytes.data() + pos, bytes.size() - pos}; }

#if PLACARDSMITH_SSE2
// The bytes up to 1Fh among the sixteen at bytes, FFh in their lanes: those
// equal to their minimum with 1Fh.
__m128i ControlLanes(const char* bytes) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    return _mm_cmpeq_epi8(_mm_min_epu8(chunk, _mm_set1_epi8(0x1F)), chunk);
}
#endif

// The length of the run of bytes at the start of bytes that are no console
// control, each of which StepAnsi would draw: the same count as testing them
// one by one with IsConsoleControl. Eight bytes at a time, and the word that
// holds the run's end says where it ends with no byte-by-byte look. Gain of
// the words: 0.58 the time on R in the portable build, where the pass and
// the stores do not take the text first.
std::size_t TextRunLength(std::string_view bytes) {
    std::size_t length = 0;
    std::uint64_t word = 0;
    while (length + sizeof word <= bytes.size()) {
        std::memcpy(&word, bytes.data() + length, sizeof word);
        if constexpr (std::endian::native == std::endian::little) {
            if (const std::uint64_t marks = BytesBelow(word, 0x20); marks != 0) {
                length += FirstMarkedByte(marks);
                if (IsConsoleControl(static_cast<std::uint8_t>(bytes[length]))) return length;
                ++length;  // a control byte the console draws
                continue;
            }
        } else if (BytesBelow(word, 0x20) != 0) {
            break;
        }
        length += sizeof word;
    }
    while (length < bytes.size() && !IsConsoleControl(static_cast<std::uint8_t>(bytes[length]))) ++length;
    return length;
}

// Takes the run of parameter bytes at the start of bytes, in a control
// sequence; returns its length. Plain digits and semicolons, the whole of a
// colour sequence, are taken here as AddParameterByte takes them (a value
// held at its limit stays there); the rest of 3Ah-3Fh through it. Gain: 0.97
// the time on ART.
std::size_t TakeParameters(AnsiState& ansi, std::string_view bytes) {
    std::size_t length = 0;
    while (length < bytes.size()) {
        const std::uint8_t byte = static_cast<std::uint8_t>(bytes[length]);
        if (byte >= '0' && byte <= '9') {
            if (ansi.parameterCount == 0) ansi.parameterCount = 1;
            int& value = ansi.parameters[static_cast<std::size_t>(ansi.parameterCount - 1)];
            if (value < AnsiState::kMaxParameterValue)
                value = std::min(AnsiState::kMaxParameterValue, value * 10 + (byte - '0'));
        } else if (byte >= 0x3A && byte <= 0x3F) {
            AddParameterByte(ansi, byte);
        } else {
            break;
        }
        ++length;
    }
    return length;
}

#if PLACARDSMITH_SSE2
// Whether the sixteen bytes of leading start with the known colour's sequence
// (an empty entry matches nothing: a sequence starts with ESC).
[[gnu::always_inline]] inline bool StartsWithColor(__m128i leading, const KnownColor& known) {
    const __m128i sequence = _mm_loadu_si128(reinterpret_cast<const __m128i*>(known.bytes.data()));
    return (static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(leading, sequence))) | known.ignored) == 0xFFFF;
}
#endif

// The known colour whose sequence bytes start with; nullptr when none (or
// too few bytes to compare at once). Any that matches will do: a known
// sequence begins with a reset, so its colour is the one StepAnsi gives it
// wherever it stands. Gain of the known colours: 0.15 the time on R.
const KnownColor* FindKnownColor(const AnsiState& ansi, std::string_view bytes) {
    if (bytes.size() < kKnownColorBytes) return nullptr;
#if PLACARDSMITH_SSE2
    const __m128i leading = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data()));
#endif
    for (const KnownColor& known : ansi.knownColors) {
#if PLACARDSMITH_SSE2
        if (StartsWithColor(leading, known)) return &known;
#else
        if (known.length > 0 && std::memcmp(bytes.data(), known.bytes.data(), known.length) == 0) return &known;
#endif
    }
    return nullptr;
}

// The length of a known colour sequence that bytes start with, setting its
// colour; 0 when there is none.
std::size_t TakeKnownColor(AnsiState& ansi, std::string_view bytes) {
    const KnownColor* known = FindKnownColor(ansi, bytes);
    if (known == nullptr) return 0;
    ansi.attribute = known->attribute;
    return known->length;
}

// A colour sequence that starts with a reset and its colour, kept for
// TakeKnownColor in place of the oldest.
void RememberColor(AnsiState& ansi, std::string_view sequence) {
    if (sequence.size() > kKnownColorBytes) return;
    KnownColor& known = ansi.knownColors[ansi.nextKnownColor];
    ansi.nextKnownColor = (ansi.nextKnownColor + 1) % ansi.knownColors.size();
    known.bytes.fill(0);
    std::memcpy(known.bytes.data(), sequence.data(), sequence.size());
    known.ignored = static_cast<std::uint16_t>(0xFFFF << sequence.size());
    known.length = sequence.size();
    known.attribute = ansi.attribute;
}

// A colour sequence (ESC [ digits and semicolons m) that lies whole at the
// start of bytes, read in one pass: the form of nearly every sequence in a
// bulletin. It sets the colour StepAnsi sets for it and returns its length;
// 0 when bytes do not start with one, or with one of more parameters than
// the driver keeps, which leaves it to StepAnsi (and so to its limits).
// Gain, with no colour known: 0.49 the time on R.
std::size_t TakeColorSequence(AnsiState& ansi, std::string_view bytes) {
    if (bytes.size() < 3 || bytes[1] != '[') return 0;
    ScreenAttribute attribute = ansi.attribute;
    int value = 0;
    int separators = 0;
    bool startsWithReset = false;
    for (std::size_t pos = 2; pos < bytes.size(); ++pos) {
        const char byte = bytes[pos];
        if (byte >= '0' && byte <= '9') {
            value = std::min(AnsiState::kMaxParameterValue, value * 10 + (byte - '0'));
        } else if (byte == ';' && ++separators < AnsiState::kMaxParameters) {
            startsWithReset = startsWithReset || (separators == 1 && value == 0);
            attribute = WithGraphicRendition(attribute, value);
            value = 0;
        } else if (byte == 'm') {
            ansi.attribute = WithGraphicRendition(attribute, value);
            if (startsWithReset || (separators == 0 && value == 0)) RememberColor(ansi, bytes.substr(0, pos + 1));
            return pos + 1;
        } else {
            return 0;
        }
    }
    return 0;
}

#if PLACARDSMITH_SSE2
// The bytes above 1Fh among the sixteen at bytes, one bit each: with 60h
// added (held at FFh), exactly they have their high bit set.
unsigned TextBits(const char* bytes) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_adds_epu8(chunk, _mm_set1_epi8(0x60))));
}

// What the pass has taken and not yet set on the page: passing needs only
// what the bytes add up to, the line feeds (the wraps are line feeds too, and
// commute with them), the cells drawn since the last CR and the last colour,
// as nothing passed is drawn in a colour.
struct Pass {
    std::size_t pos = 0;     // the bytes before it are taken
    std::size_t column = 0;  // the cells drawn since column 1 of the cursor's row, past its end when the text wrapped
    std::uint64_t lineFeeds = 0;
    int attribute = -1;  // the last colour taken; -1: none
};

// A row of passed bytes from column 1 to its CR LF, its text apart: the bytes
// before and after its longest run of text (a bulletin's frame and colours)
// as the row just taken had them. A row that has the same bytes around a run
// of text of any length adds a line feed and a wrap for each 80 cells, and
// leaves the cursor in column 1 and the colour as that row left it (its last
// colour, or the one before it when it has none).
constexpr std::size_t kShapeBytes = 32;
struct RowShape {
    bool known = false;
    std::array<char, kShapeBytes> before{};
    std::array<char, kShapeBytes> after{};  // ends with the CR LF
    std::uint32_t beforeIgnored = 0;        // one bit for each byte past the bytes, as KnownColor's
    std::uint32_t afterIgnored = 0;
    std::size_t beforeLength = 0;
    std::size_t afterLength = 0;
    std::size_t cells = 0;  // the cells drawn before and after the text
};

// Whether the 32 bytes at bytes start with the pattern's bytes; kInSixteen:
// the pattern's bytes are among its first sixteen, so that those alone are
// compared.
template <bool kInSixteen>
bool StartsWithPattern(const char* bytes, const std::array<char, kShapeBytes>& pattern, std::uint32_t ignored) {
    const auto same = [&](std::size_t at) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        const __m128i expected = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern.data() + at));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, expected)));
    };
    if constexpr (kInSixteen) return (same(0) | ignored) == 0xFFFFFFFF;
    else return (same(0) | same(16) << 16 | ignored) == 0xFFFFFFFF;
}

void SetPattern(std::array<char, kShapeBytes>& pattern, std::uint32_t& ignored, std::string_view bytes) {
    pattern.fill(0);
    std::memcpy(pattern.data(), bytes.data(), bytes.size());
    ignored = bytes.size() == kShapeBytes ? 0 : ~std::uint32_t{0} << bytes.size();
}

// The shape of a row taken from column 1 to its CR LF with text, known
// colours and no other control (text from textStart to textEnd being its
// longest run), drawing cells in all; none when more bytes than a shape keeps
// stand around its text.
void LearnShape(RowShape& shape, std::string_view row, std::size_t textStart, std::size_t textEnd, std::size_t cells) {
    shape.known = textStart <= kShapeBytes && row.size() - textEnd <= kShapeBytes;
    if (!shape.known) return;
    SetPattern(shape.before, shape.beforeIgnored, row.substr(0, textStart));
    SetPattern(shape.after, shape.afterIgnored, row.substr(textEnd));
    shape.beforeLength = textStart;
    shape.afterLength = row.size() - textEnd;
    shape.cells = cells - (textEnd - textStart);
}

// The first byte up to 1Fh from text on, text being before limit, looked
// for 32 bytes at a time; nullptr when there is none in the 32s that start
// before limit.
[[gnu::always_inline]] inline const char* TextEnd(const char* text, const char* limit) {
    const __m128i textHigh = _mm_set1_epi8(0x60);  // as TextBits
    for (;; text += 32) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16));
        if (_mm_movemask_epi8(_mm_adds_epu8(_mm_min_epu8(low, high), textHigh)) != 0xFFFF) {
            const std::uint32_t marks = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_adds_epu8(low, textHigh))) |
                                        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_adds_epu8(high, textHigh)))
                                            << 16;
            return text + __builtin_ctz(~marks);  // never 0: a byte of the 32 is no text
        }
        if (text + 32 >= limit) return nullptr;
    }
}

// The rows from pass.pos on (the cursor in column 1) taken whole while they
// have the shape of the row just taken, kShortAfter when the bytes after its
// text are sixteen or fewer (a bulletin's frame and CR LF). The rows are
// followed by a pointer and their line feeds summed apart, pass set once at
// the end.
template <bool kShortAfter>
void PassRowsOfShape(const RowShape& shape, Pass& pass, std::string_view bytes) {
    if (bytes.size() < 2 * kShapeBytes + shape.beforeLength) return;
    const char* limit = bytes.data() + bytes.size() - 2 * kShapeBytes;  // a text ends before the last 32 bytes
    const char* rowLimit = limit - shape.beforeLength;                  // and starts before it
    const char* row = bytes.data() + pass.pos;
    std::uint64_t lineFeeds = pass.lineFeeds;
    while (row < rowLimit && StartsWithPattern<false>(row, shape.before, shape.beforeIgnored)) {
        const char* text = row + shape.beforeLength;
        const char* end = TextEnd(text, limit);
        if (end == nullptr || !StartsWithPattern<kShortAfter>(end, shape.after, shape.afterIgnored)) break;
        const std::size_t cells = shape.cells + static_cast<std::size_t>(end - text);
        lineFeeds += cells < kPageColumns ? 1 : 1 + cells / kPageColumns;
        row = end + shape.afterLength;
    }
    pass.pos = static_cast<std::size_t>(row - bytes.data());
    pass.lineFeeds = lineFeeds;
}

// Gain: 0.49 the time on R, 0.69 on M.
void PassShapedRows(const RowShape& shape, Pass& pass, std::string_view bytes) {
    if (shape.afterLength <= 16) PassRowsOfShape<true>(shape, pass, bytes);
    else PassRowsOfShape<false>(shape, pass, bytes);
}

// The colours of a row guessed from the row before: a bulletin's rows repeat
// the same colours in the same order, so the k-th colour of a row is first
// compared with the k-th of the row before. Gain: 935 instructions a kept R
// row against 953, 0.98 the time.
struct RowColors {
    static constexpr std::size_t kGuesses = 4;
    std::array<const KnownColor*, kGuesses> guesses{};
    std::size_t next = 0;  // the colours taken in the row
};

RowColors StartRowColors(const AnsiState& ansi) {
    RowColors colors;
    colors.guesses.fill(ansi.knownColors.data());
    return colors;
}

// The known colour that the sixteen bytes at sequence start with, the row's
// next guess compared first; nullptr when none.
[[gnu::always_inline]] inline const KnownColor* TakeRowColor(RowColors& colors, const AnsiState& ansi,
                                                             const char* sequence) {
    const __m128i leading = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sequence));
    const KnownColor*& guess = colors.guesses[colors.next % RowColors::kGuesses];
    if (!StartsWithColor(leading, *guess)) {
        const KnownColor* known = FindKnownColor(ansi, std::string_view(sequence, kKnownColorBytes));
        if (known == nullptr) return nullptr;
        guess = known;
    }
    ++colors.next;
    return guess;
}

// The steps of TakeText<false> (no cells) by another way, for the rows that
// are passed: it must leave what TakeText<false> leaves for the bytes it
// takes. It keeps a Pass in registers and sets the page and the driver's
// colour once, at the end. The control bytes of each 64 bytes are found at
// once and taken one after the other, the colours as RowColors guesses
// them. After a row that ends in CR LF, the rows
// that have its shape are taken a row at a time. Stops where fewer than 80
// bytes are left, or at a byte TakeText does not take; TakeText goes on from
// there. Gain: 0.29 the time on R, 0.49 on M.
std::size_t PassText(TextPage& page, AnsiState& ansi, std::string_view bytes) {
    constexpr std::size_t kWindow = 64;
    constexpr std::size_t kNoRow = SIZE_MAX;
    RowColors colors = StartRowColors(ansi);
    Pass pass;
    pass.column = static_cast<std::size_t>(page.column - 1);
    RowShape shape;
    // Where the cursor's row began in column 1 after a CR LF (kNoRow: not in
    // these bytes), and its longest run of text so far.
    std::size_t rowStart = pass.column == 0 ? 0 : kNoRow;
    std::size_t textStart = 0;
    std::size_t textEnd = 0;
    const auto finish = [&](std::size_t end) {
        pass.column += end - pass.pos;
        PassLineFeeds(page, pass.lineFeeds + pass.column / kPageColumns);
        page.column = static_cast<int>(pass.column % kPageColumns) + 1;
        if (pass.attribute >= 0) ansi.attribute = static_cast<ScreenAttribute>(pass.attribute);
        return end;
    };
    const auto text = [&](std::size_t at) {  // the text from pass.pos to at
        if (at - pass.pos > textEnd - textStart) {
            textStart = pass.pos;
            textEnd = at;
        }
        pass.column += at - pass.pos;
    };
    std::size_t next = 0;  // the next window's first byte
    for (std::size_t base = 0; base + kWindow + kKnownColorBytes <= bytes.size(); base = next) {
        next = base + kWindow;
        std::uint64_t marks = ~WindowMarks<TextBits>(bytes.data() + base);
        if (pass.pos > base) marks &= ~std::uint64_t{0} << (pass.pos - base);  // a colour reached into the window
        for (; marks != 0; marks &= marks - 1) {
            const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(marks));
            const char byte = bytes[at];
            if (byte == kEscape) {
                const KnownColor* color = TakeRowColor(colors, ansi, bytes.data() + at);
                if (color == nullptr) return finish(at);
                pass.attribute = color->attribute;
                text(at);
                pass.pos = at + color->length;  // a colour holds no control byte after its ESC
            } else if (byte == kReturn) {
                text(at);
                const std::size_t cells = pass.column;
                if (cells >= kPageColumns) pass.lineFeeds += cells / kPageColumns;
                pass.column = 0;
                pass.pos = at + 1;
                if (bytes[pass.pos] != kLineFeed) {
                    rowStart = kNoRow;
                    continue;
                }
                ++pass.lineFeeds;  // the usual CR LF, taken at once
                ++pass.pos;
                colors.next = 0;
                if (rowStart != kNoRow) {  // the rows after it that have its shape
                    LearnShape(shape, bytes.substr(rowStart, pass.pos - rowStart), textStart - rowStart,
                               textEnd - rowStart, cells);
                    if (shape.known) PassShapedRows(shape, pass, bytes);
                }
                rowStart = textStart = textEnd = pass.pos;
                next = pass.pos;  // the windows go on from there
                break;
            } else if (byte == kLineFeed) {
                pass.column += at - pass.pos;
                ++pass.lineFeeds;
                colors.next = 0;
                rowStart = kNoRow;
                pass.pos = at + 1;
            } else if (IsConsoleControl(static_cast<std::uint8_t>(byte))) {
                return finish(at);
            }  // else a control byte the console draws, counted with the text
        }
    }
    return finish(std::max(pass.pos, next));
}

// The steps of TakeText<true> by PassText's way, for rows that are kept: the
// control bytes of each 64 bytes found at once, the text between two of the
// console's controls stored as one run (AnsiDraw), the colours as RowColors
// guesses them. It must leave what TakeText<true> leaves for the bytes it
// takes. Stops before the last 64 bytes, or at a byte TakeText does not take;
// TakeText goes on from there. Gain: 0.83 the time on a kept R, 0.89 on M.
std::size_t StoreText(TextPage& page, AnsiState& ansi, std::string_view bytes) {
    constexpr std::size_t kWindow = 64;
    RowColors colors = StartRowColors(ansi);
    std::size_t pos = 0;  // the bytes before it are taken; the text from it on is drawn at the next control
    std::size_t base = 0;
    for (; base + kWindow <= bytes.size(); base += kWindow) {
        std::uint64_t marks = ~WindowMarks<TextBits>(bytes.data() + base);
        for (; marks != 0; marks &= marks - 1) {
            const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(marks));
            const char byte = bytes[at];
            if (!IsConsoleControl(static_cast<std::uint8_t>(byte))) continue;  // drawn with the text
            if (at > pos) AnsiDraw<true>(page, bytes.substr(pos, at - pos), ansi.attribute);
            pos = at;
            if (byte == kReturn) {
                page.column = 1;
                if (at + 1 < base + kWindow && bytes[at + 1] == kLineFeed) {  // the usual CR LF, taken at once
                    LineFeed(page, ansi.attribute);
                    colors.next = 0;
                    ++pos;
                    marks &= marks - 1;
                }
            } else if (byte == kLineFeed) {
                LineFeed(page, ansi.attribute);
                colors.next = 0;
            } else if (byte == kEscape && at + kKnownColorBytes <= bytes.size()) {
                const KnownColor* color = TakeRowColor(colors, ansi, bytes.data() + at);
                if (color == nullptr) return pos;
                ansi.attribute = color->attribute;
                pos += color->length - 1;  // no control byte after its ESC, in this window or the next
            } else {
                return pos;
            }
            ++pos;
        }
    }
    if (pos < base) {
        AnsiDraw<true>(page, bytes.substr(pos, base - pos), ansi.attribute);
        pos = base;
    }
    return pos;
}
#endif

// The text that makes up nearly all of a bulletin, taken in one loop: runs of
// ordinary characters, the colours it repeats, CR and LF, in the text phase,
// each as StepAnsi takes it. Returns the length taken; it stops at anything
// else, which StepAnsi takes. Gain, with the paths it takes, against StepAnsi
// for every byte: 0.05 the time on R (see the top for how measured).
template <bool kStores>
std::size_t TakeText(TextPage& page, AnsiState& ansi, std::string_view bytes) {
    std::size_t pos = 0;
#if PLACARDSMITH_SSE2
    if constexpr (kStores) pos = StoreText(page, ansi, bytes);
    else pos = PassText(page, ansi, bytes);
#endif
    for (;;) {
        const std::size_t run = TextRunLength(From(bytes, pos));
        AnsiDraw<kStores>(page, bytes.substr(pos, run), ansi.attribute);
        pos += run;
        if (pos == bytes.size()) return pos;
        const char byte = bytes[pos];
        if (byte == kReturn) {
            page.column = 1;
            ++pos;
        } else if (byte == kLineFeed) {
            AnsiLineFeed<kStores>(page, ansi.attribute);
            ++pos;
        } else if (const std::size_t known = byte == kEscape ? TakeKnownColor(ansi, From(bytes, pos)) : 0) {
            pos += known;
        } else {
            return pos;
        }
    }
}

}  // namespace

std::size_t TakeAnsiColor(AnsiState& ansi, std::string_view bytes) {
    if (const std::size_t known = TakeKnownColor(ansi, bytes); known > 0) return known;
    return TakeColorSequence(ansi, bytes);
}

namespace {

// The bytes through the state machine, the runs that make up nearly all of a
// bulletin taken whole by the paths above.
template <bool kStores>
void Feed(TextPage& page, AnsiState& ansi, std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (ansi.phase == AnsiPhase::Text) pos += TakeText<kStores>(page, ansi, From(bytes, pos));
        else if (ansi.phase == AnsiPhase::Control) pos += TakeParameters(ansi, From(bytes, pos));
        if (pos == bytes.size()) break;
        if (ansi.phase == AnsiPhase::Text && bytes[pos] == kEscape) {
            // TakeText stopped here: the sequence is no known colour.
            const std::size_t taken = TakeColorSequence(ansi, From(bytes, pos));
            pos += taken;
            if (taken > 0) continue;
        }
        StepAnsi<kStores>(page, ansi, static_cast<std::uint8_t>(bytes[pos++]));
    }
}

// The screen rows a line adds by wrapping: one for each 80 of its cells,
// counted as its bytes less kKnownColorBytes for each byte up to 1Fh among
// them (the ESC of a colour sequence, which draws none of its bytes, or a
// CR), so that a bulletin's rows are never counted wider than they are.
std::size_t LineWraps(std::size_t bytes, std::size_t controls) {
    const std::size_t undrawn = controls * kKnownColorBytes;
    return bytes > undrawn ? (bytes - undrawn) / kPageColumns : 0;
}

#if PLACARDSMITH_SSE2
// A lane counts up to 255: bytes are counted in parts of at most 254
// sixteens, each with its last sixteen.
constexpr std::size_t kCountedPart = 254 * 16;

// The bytes up to 1Fh among 16 to kCountedPart bytes, sixteen at a time, each
// lane counting those in its place; the last sixteen end with the bytes, the
// lanes already counted masked off.
std::size_t CountPartControls(std::string_view part) {
    // FFh from lane 16 less the bytes left on: those not yet counted.
    static constexpr std::array<char, 32> kLeft = [] {
        std::array<char, 32> lanes{};
        std::fill(lanes.begin() + 16, lanes.end(), static_cast<char>(0xFF));
        return lanes;
    }();
    const __m128i zero = _mm_setzero_si128();
    __m128i lanes = zero;
    std::size_t at = 0;
    for (; at + 16 <= part.size(); at += 16) lanes = _mm_sub_epi8(lanes, ControlLanes(part.data() + at));
    const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLeft.data() + (part.size() - at)));
    lanes = _mm_sub_epi8(lanes, _mm_and_si128(left, ControlLanes(part.data() + part.size() - 16)));
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    return static_cast<std::size_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
}
#endif

// The bytes up to 1Fh among bytes: sixteen at a time where the processor can
// (SSE2), one by one otherwise and for fewer than sixteen. Gain of the
// sixteens: 0.78 the time on R.
std::size_t CountControls(std::string_view bytes) {
    std::size_t count = 0;
#if PLACARDSMITH_SSE2
    for (; bytes.size() >= 16; bytes.remove_prefix(std::min(bytes.size(), kCountedPart)))
        count += CountPartControls(bytes.substr(0, kCountedPart));
#endif
    for (const char byte : bytes) count += static_cast<std::uint8_t>(byte) < 0x20 ? 1 : 0;
    return count;
}

// A split point once the rows after the line feed at lineFeed have been
// counted: lineFeed, or 0 when too few bytes stand before it.
std::size_t SplitAt(std::size_t lineFeed) { return lineFeed < kAnsiLeastPassedBytes ? 0 : lineFeed; }

}  // namespace

// The line feeds found from the end (memrchr), each line's controls counted
// at once.
std::size_t AnsiSplitPoint(std::string_view bytes) {
    std::size_t rows = 0;
    for (std::size_t end = bytes.size(); end > kAnsiLeastPassedBytes;) {
        const void* found = memrchr(bytes.data(), kLineFeed, end);
        if (found == nullptr) return 0;
        const std::size_t lineFeed = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
        const std::string_view line = bytes.substr(lineFeed + 1, end - lineFeed - 1);
        rows += 1 + LineWraps(line.size(), CountControls(line));
        if (rows >= kAnsiRowsAfterSplit) return SplitAt(lineFeed);
        end = lineFeed;
    }
    return 0;
}

std::size_t AnsiSplitPointBytewise(std::string_view bytes) {
    std::size_t rows = 0;
    std::size_t lineBytes = 0;  // of the line after the byte at
    std::size_t controls = 0;
    for (std::size_t at = bytes.size(); at-- > 0;) {
        const std::uint8_t byte = static_cast<std::uint8_t>(bytes[at]);
        if (byte != kLineFeed) {
            ++lineBytes;
            if (byte < 0x20) ++controls;
            continue;
        }
        rows += 1 + LineWraps(lineBytes, controls);
        if (rows >= kAnsiRowsAfterSplit) return SplitAt(at);
        lineBytes = controls = 0;
    }
    return 0;
}

// Most of a large feed (a block of a bulletin) scrolls off the page before it
// ends, and no one sees those rows when the page does not keep them: the
// bytes before the split point are passed through the driver with the cursor,
// the colours, the scrolls and the bells kept exactly and no cell stored.
// Once the page has scrolled a whole page's worth of rows after that, every
// cell on it was stored after the split, so the page is the same as if every
// row had been drawn; when it has not (the cursor moved up, the rows were
// few), the feed is drawn again in full from the state it started from.
// Gain of the split: 0.24 the time on R, 0.40 on M.
void FeedAnsi(TextPage& page, AnsiState& ansi, std::string_view bytes) {
    const std::size_t split = page.scrolledOff == nullptr ? AnsiSplitPoint(bytes) : 0;
    if (split == 0) {
        Feed<true>(page, ansi, bytes);
        return;
    }
    const TextPage pageBefore = page;
    const AnsiState ansiBefore = ansi;
    Feed<false>(page, ansi, bytes.substr(0, split));
    const std::uint64_t scrollsAtSplit = page.scrolls;
    Feed<true>(page, ansi, bytes.substr(split));
    if (page.scrolls - scrollsAtSplit >= kPageRows) return;
    page = pageBefore;
    ansi = ansiBefore;
    Feed<true>(page, ansi, bytes);
}
