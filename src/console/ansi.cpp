// The ANSI console driver: what is written to the console device drawn into
// the page, as the DOS ANSI driver did. Nothing written here ever reaches the
// host terminal; the renderer draws the page alone.
//
// Honoured, as the DOS driver honoured them:
//   ESC [ n;...m  colours: 0 reset, 1 bold (bright), 5 blink, 7 reverse,
//                 30-37 foreground, 40-47 background; others are ignored
//   ESC [ 2 J     clear the page, cursor home     ESC [ K   clear to the end of the line
//   ESC [ n A/B/C/D  cursor up, down, right, left, stopping at the page's edge
//   ESC [ r;c H and ESC [ r;c f  cursor to row r, column c (clamped to the page)
//   ESC [ s / ESC [ u  save / restore the cursor
//   BEL sounds, BS steps back (not past column 1), TAB moves to the next
//   multiple of eight columns with blanks, CR and LF, everything else is drawn.
// Every other sequence (private modes, device status requests, which are never
// answered, OSC, DCS, APC, PM, SOS strings, two-byte ESC sequences) is read to
// its end and dropped.
//
// Where it deliberately differs from the standards (ECMA-48) and from xterm:
//   - A string (OSC, DCS, ...) also ends at CR or LF, which then act: a
//     bulletin's broken string cannot swallow the rows after it.
//   - A byte from 7Fh up inside a sequence abandons the sequence and is drawn:
//     code page 437 text is never eaten by a broken sequence, and C1 controls
//     (80h-9Fh) are glyphs, as on the PC.
//   - CAN and SUB abort a sequence; other C0 controls inside one act at once.
//   - At most 16 parameters, each held at 9999: more parameters make the
//     sequence foreign and it is ignored whole.
//   - ':' sub-parameters, the private markers < = > ? and intermediate bytes
//     make a control sequence foreign: ignored whole.
//
// The fast paths (text runs sixteen or eight bytes at a time, colour sequences
// read in one pass, the known-colour cache, the rows of a large feed that
// scroll off before its end passed without their cells) are measured by
// bench/pipeline_bench.cpp's preview figures and proven equal to the
// byte-at-a-time path by the tests ConsoleAnsi.WholeAndByteByByteFeedsDrawTheSamePage
// and ConsoleAnsi.ALargeFeedLeavesThePageThatDrawingEveryRowLeaves and the
// ansi fuzz target.
#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console_private.h"

namespace {

// A parameter is held at this value: the DOS driver's four digits.
constexpr int kMaxParameterValue = 9999;
// DOS tab stops stand every eight columns.
constexpr int kTabWidth = 8;

// The controls the DOS console acts on; every other byte is drawn.
constexpr std::array<bool, 256> kConsoleControls = [] {
    std::array<bool, 256> controls{};
    for (const std::uint8_t byte : {kBell, kBackspace, kTab, kLineFeed, kReturn, kEscape}) controls[byte] = true;
    return controls;
}();

bool IsConsoleControl(std::uint8_t byte) { return kConsoleControls[byte]; }

// The bytes from pos on, pos being at most their size.
std::string_view From(std::string_view bytes, std::size_t pos) { return {bytes.data() + pos, bytes.size() - pos}; }

// The page's operations, with the cells stored (kStores) or with the cursor,
// the scrolls and the bells kept and no cell touched, for rows that scroll off
// before the feed ends.
template <bool kStores>
void Draw(TextPage& page, std::string_view characters, ScreenAttribute attribute) {
    if constexpr (kStores) PutCharacters(page, characters, attribute);
    else PassCharacters(page, characters.size());
}

template <bool kStores>
void NewLine(TextPage& page, ScreenAttribute attribute) {
    if constexpr (kStores) LineFeed(page, attribute);
    else PassLineFeed(page);
}

template <bool kStores>
void ActOnControl(TextPage& page, AnsiState& ansi, std::uint8_t byte) {
    switch (byte) {
    case kBell: ++page.pendingBells; break;
    case kBackspace: page.column = std::max(1, page.column - 1); break;
    case kLineFeed: NewLine<kStores>(page, ansi.attribute); break;
    case kReturn: page.column = 1; break;
    case kTab: {
        // DOS expands a tab into blanks up to the next multiple of eight columns.
        static constexpr char kBlanks[kTabWidth + 1] = "        ";
        Draw<kStores>(page, std::string_view(kBlanks, kTabWidth - (page.column - 1) % kTabWidth), ansi.attribute);
        break;
    }
    case kEscape: ansi.phase = AnsiPhase::Escape; break;
    default: break;
    }
}

void StartControlSequence(AnsiState& ansi) {
    ansi.phase = AnsiPhase::Control;
    ansi.parameters.fill(0);
    ansi.parameterCount = 0;
    ansi.foreign = false;
}

// A parameter as the driver reads it: absent and 0 both mean 1.
int CountParameter(const AnsiState& ansi, int index) {
    const int value = index < ansi.parameterCount ? ansi.parameters[static_cast<std::size_t>(index)] : 0;
    return std::max(1, value);
}

ScreenAttribute WithGraphicRendition(ScreenAttribute attribute, int parameter) {
    if (parameter == 0) return 0x07;
    if (parameter == 1) return static_cast<ScreenAttribute>(attribute | 0x08);
    if (parameter == 5) return static_cast<ScreenAttribute>(attribute | 0x80);
    if (parameter == 7)  // reverse: foreground and background change places
        return static_cast<ScreenAttribute>((attribute & 0x88) | ((attribute & 0x07) << 4) | ((attribute >> 4) & 0x07));
    if (parameter >= 30 && parameter <= 37)
        return static_cast<ScreenAttribute>((attribute & 0xF8) | PcColorOf(parameter - 30));
    if (parameter >= 40 && parameter <= 47)
        return static_cast<ScreenAttribute>((attribute & 0x8F) | (PcColorOf(parameter - 40) << 4));
    return attribute;
}

void SelectGraphicRendition(AnsiState& ansi) {
    if (ansi.parameterCount == 0) ansi.attribute = WithGraphicRendition(ansi.attribute, 0);
    for (int i = 0; i < ansi.parameterCount; ++i)
        ansi.attribute = WithGraphicRendition(ansi.attribute, ansi.parameters[static_cast<std::size_t>(i)]);
}

void PlaceCursor(TextPage& page, int column, int row) {
    page.column = std::clamp(column, 1, kPageColumns);
    page.row = std::clamp(row, 1, kPageRows);
}

template <bool kStores>
void EndControlSequence(TextPage& page, AnsiState& ansi, std::uint8_t final) {
    ansi.phase = AnsiPhase::Text;
    if (ansi.foreign) return;
    const int first = ansi.parameterCount > 0 ? ansi.parameters[0] : 0;
    switch (final) {
    case 'm': SelectGraphicRendition(ansi); break;
    case 'J':
        if (first == 2) {
            if constexpr (kStores) FillPage(page, ansi.attribute);
            PlaceCursor(page, 1, 1);
        }
        break;
    case 'K':
        if (kStores && first == 0) FillToEndOfLine(page, ansi.attribute);
        break;
    case 'A': PlaceCursor(page, page.column, page.row - CountParameter(ansi, 0)); break;
    case 'B': PlaceCursor(page, page.column, page.row + CountParameter(ansi, 0)); break;
    case 'C': PlaceCursor(page, page.column + CountParameter(ansi, 0), page.row); break;
    case 'D': PlaceCursor(page, page.column - CountParameter(ansi, 0), page.row); break;
    case 'H':
    case 'f': PlaceCursor(page, CountParameter(ansi, 1), CountParameter(ansi, 0)); break;
    case 's':
        ansi.savedColumn = page.column;
        ansi.savedRow = page.row;
        break;
    case 'u': PlaceCursor(page, ansi.savedColumn, ansi.savedRow); break;
    default: break;  // a device status request (6n) among them: it is never answered
    }
}

void AddParameterByte(AnsiState& ansi, std::uint8_t byte) {
    if (ansi.parameterCount == 0) ansi.parameterCount = 1;
    if (byte == ';') {
        // More than sixteen parameters: no sequence of the driver's, so it is ignored.
        if (ansi.parameterCount < AnsiState::kMaxParameters) ++ansi.parameterCount;
        else ansi.foreign = true;
        return;
    }
    if (byte >= '0' && byte <= '9') {
        int& value = ansi.parameters[static_cast<std::size_t>(ansi.parameterCount - 1)];
        value = std::min(kMaxParameterValue, value * 10 + (byte - '0'));
        return;
    }
    ansi.foreign = true;  // ':' sub-parameters and the private markers < = > ?
}

// A byte that may not stand inside a sequence ends it: CAN and SUB abort it,
// ESC starts a new one, the other C0 controls act as in text; anything from
// DEL up is drawn, so a broken sequence never swallows the text after it.
template <bool kStores>
bool InterruptSequence(TextPage& page, AnsiState& ansi, std::uint8_t byte) {
    if (byte == kCancel || byte == kCtrlZ) {
        ansi.phase = AnsiPhase::Text;
        return true;
    }
    if (byte == kEscape) {
        ansi.phase = AnsiPhase::Escape;
        return true;
    }
    if (byte < 0x20) {
        ActOnControl<kStores>(page, ansi, byte);
        return true;
    }
    if (byte >= 0x7F) {
        ansi.phase = AnsiPhase::Text;
        const char drawn = static_cast<char>(byte);
        Draw<kStores>(page, std::string_view(&drawn, 1), ansi.attribute);
        return true;
    }
    return false;
}

template <bool kStores>
void AfterEscape(TextPage& page, AnsiState& ansi, std::uint8_t byte) {
    if (InterruptSequence<kStores>(page, ansi, byte)) return;
    if (byte == '[') StartControlSequence(ansi);
    else if (byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X') ansi.phase = AnsiPhase::String;
    else if (byte < 0x30) ansi.phase = AnsiPhase::Intermediate;
    else ansi.phase = AnsiPhase::Text;  // a two-byte sequence such as ESC c, consumed
}

template <bool kStores>
void InIntermediate(TextPage& page, AnsiState& ansi, std::uint8_t byte) {
    if (InterruptSequence<kStores>(page, ansi, byte)) return;
    if (byte >= 0x30) ansi.phase = AnsiPhase::Text;
}

template <bool kStores>
void InControlSequence(TextPage& page, AnsiState& ansi, std::uint8_t byte) {
    if (InterruptSequence<kStores>(page, ansi, byte)) return;
    if (byte >= 0x40) EndControlSequence<kStores>(page, ansi, byte);
    else if (byte >= 0x30) AddParameterByte(ansi, byte);
    else ansi.foreign = true;  // an intermediate byte
}

// A string ends at BEL or ST (ESC \), is aborted by CAN or SUB, and cannot
// outlast its line: CR and LF end it and then act as themselves.
template <bool kStores>
void InString(TextPage& page, AnsiState& ansi, std::uint8_t byte) {
    if (byte == kBell || byte == kCancel || byte == kCtrlZ) ansi.phase = AnsiPhase::Text;
    else if (byte == kEscape) ansi.phase = AnsiPhase::Escape;
    else if (byte == kReturn || byte == kLineFeed) {
        ansi.phase = AnsiPhase::Text;
        ActOnControl<kStores>(page, ansi, byte);
    }
}

// The bytes below 20h of a word, each marked by its high bit (the classic test
// for a byte less than n, exact as a yes or no for n up to 80h). The lowest
// mark is exact too, as a borrow only marks bytes after a true one: in a
// little-endian word it is the first such byte.
std::uint64_t ControlMarks(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    return (word - kOnes * 0x20) & ~word & (kOnes * 0x80);
}

#if defined(__SSE2__)
// The bytes up to 1Fh among the sixteen at bytes, one bit each: those equal
// to their minimum with 1Fh.
unsigned ControlBits(const char* bytes) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(chunk, _mm_set1_epi8(0x1F)), chunk)));
}
#endif

// The length of the run of ordinary characters at the start of bytes. Text
// is nearly all of a bulletin, so it is scanned sixteen or eight bytes at a
// time, and the word that holds the run's end says where it ends with no
// byte-by-byte look.
std::size_t TextRunLength(std::string_view bytes) {
    std::size_t length = 0;
#if defined(__SSE2__)
    for (; length + 16 <= bytes.size(); length += 16) {
        for (unsigned marks = ControlBits(bytes.data() + length); marks != 0; marks &= marks - 1) {
            const std::size_t at = length + static_cast<std::size_t>(std::countr_zero(marks));
            if (IsConsoleControl(static_cast<std::uint8_t>(bytes[at]))) return at;
        }
    }
#endif
    std::uint64_t word = 0;
    while (length + sizeof word <= bytes.size()) {
        std::memcpy(&word, bytes.data() + length, sizeof word);
        if constexpr (std::endian::native == std::endian::little) {
            if (const std::uint64_t marks = ControlMarks(word); marks != 0) {
                length += static_cast<std::size_t>(std::countr_zero(marks)) / 8;
                if (IsConsoleControl(static_cast<std::uint8_t>(bytes[length]))) return length;
                ++length;  // a control byte the console draws
                continue;
            }
        } else if (ControlMarks(word) != 0) {
            break;
        }
        length += sizeof word;
    }
    while (length < bytes.size() && !IsConsoleControl(static_cast<std::uint8_t>(bytes[length]))) ++length;
    return length;
}

// Takes the run of parameter bytes at the start of bytes; returns its length.
// Plain digits and semicolons, the whole of a colour sequence, are taken here;
// anything else goes through AddParameterByte.
std::size_t TakeParameters(AnsiState& ansi, std::string_view bytes) {
    std::size_t length = 0;
    while (length < bytes.size()) {
        const std::uint8_t byte = static_cast<std::uint8_t>(bytes[length]);
        if (byte >= '0' && byte <= '9') {
            if (ansi.parameterCount == 0) ansi.parameterCount = 1;
            int& value = ansi.parameters[static_cast<std::size_t>(ansi.parameterCount - 1)];
            if (value < kMaxParameterValue) value = std::min(kMaxParameterValue, value * 10 + (byte - '0'));
        } else if (byte >= 0x3A && byte <= 0x3F) {
            AddParameterByte(ansi, byte);
        } else {
            break;
        }
        ++length;
    }
    return length;
}

// The length of a known colour sequence that bytes start with, setting its
// colour; 0 when there is none (or too few bytes to compare at once). Small
// and inline: it is the most common step after the text.
[[gnu::always_inline]] inline std::size_t TakeKnownColor(AnsiState& ansi, std::string_view bytes) {
    if (bytes.size() < kKnownColorBytes) return 0;
#if defined(__SSE2__)
    const __m128i leading = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data()));
#endif
    for (const KnownColor& known : ansi.knownColors) {
#if defined(__SSE2__)
        const __m128i sequence = _mm_loadu_si128(reinterpret_cast<const __m128i*>(known.bytes.data()));
        const auto same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(leading, sequence)));
        if ((same | known.ignored) != 0xFFFF) continue;
#else
        if (known.length == 0 || std::memcmp(bytes.data(), known.bytes.data(), known.length) != 0) continue;
#endif
        ansi.attribute = known.attribute;
        return known.length;
    }
    return 0;
}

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
// bulletin. Returns its length, or 0 when bytes do not start with one, which
// leaves it to the general path (and so to its limits).
std::size_t TakeColorSequence(AnsiState& ansi, std::string_view bytes) {
    if (bytes.size() < 3 || bytes[1] != '[') return 0;
    ScreenAttribute attribute = ansi.attribute;
    int value = 0;
    int separators = 0;
    bool startsWithReset = false;
    for (std::size_t pos = 2; pos < bytes.size(); ++pos) {
        const char byte = bytes[pos];
        if (byte >= '0' && byte <= '9') {
            value = std::min(kMaxParameterValue, value * 10 + (byte - '0'));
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

#if defined(__SSE2__)
// The steps of TakeText without cells, for the rows that are passed. The
// control bytes of each 64 bytes are found first, all at once, and then
// taken one after the other, so that finding the next one never waits for
// taking the last; the text between them is passed by arithmetic, with the
// cursor's column kept apart from the page (the page's fields cannot stay in
// registers while bytes are read). Stops before the last 64 bytes, or at a
// byte TakeText does not take.
std::size_t PassText(TextPage& page, AnsiState& ansi, std::string_view bytes) {
    constexpr std::size_t kWindow = 64;
    std::size_t pos = 0;  // the bytes before it are taken
    std::size_t column = static_cast<std::size_t>(page.column - 1);
    const auto pass = [&page, &column](std::size_t count) {
        column += count;
        if (column < kPageColumns) return;
        PassLineFeeds(page, column / kPageColumns);
        column %= kPageColumns;
    };
    for (std::size_t base = 0; base + kWindow <= bytes.size(); base += kWindow) {
        const char* const window = bytes.data() + base;
        std::uint64_t marks = ControlBits(window) | static_cast<std::uint64_t>(ControlBits(window + 16)) << 16 |
                              static_cast<std::uint64_t>(ControlBits(window + 32)) << 32 |
                              static_cast<std::uint64_t>(ControlBits(window + 48)) << 48;
        if (pos > base) marks &= ~std::uint64_t{0} << (pos - base);  // a colour reached into the window
        for (; marks != 0; marks &= marks - 1) {
            const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(marks));
            pass(at - pos);
            pos = at;
            const char byte = bytes[pos];
            if (byte == kReturn) {
                column = 0;
                if (pos + 1 < base + kWindow && bytes[pos + 1] == kLineFeed) {  // the usual CR LF, taken at once
                    PassLineFeed(page);
                    ++pos;
                    marks &= marks - 1;
                }
            } else if (byte == kLineFeed) {
                PassLineFeed(page);
            } else if (const std::size_t known = byte == kEscape ? TakeKnownColor(ansi, From(bytes, pos)) : 0) {
                pos += known - 1;  // a colour holds no control byte after its ESC
            } else if (IsConsoleControl(static_cast<std::uint8_t>(byte))) {
                page.column = static_cast<int>(column) + 1;
                return pos;
            } else {
                pass(1);
            }
            ++pos;
        }
        if (pos < base + kWindow) {
            pass(base + kWindow - pos);
            pos = base + kWindow;
        }
    }
    page.column = static_cast<int>(column) + 1;
    return pos;
}
#endif

// The text that makes up nearly all of a bulletin, taken in one loop: runs of
// ordinary characters, the colours it repeats, CR and LF. Returns the length
// taken; it stops at anything else, which the general path takes.
template <bool kStores>
std::size_t TakeText(TextPage& page, AnsiState& ansi, std::string_view bytes) {
    std::size_t pos = 0;
#if defined(__SSE2__)
    if constexpr (!kStores) pos = PassText(page, ansi, bytes);
#endif
    for (;;) {
        const std::size_t run = TextRunLength(From(bytes, pos));
        Draw<kStores>(page, bytes.substr(pos, run), ansi.attribute);
        pos += run;
        if (pos == bytes.size()) return pos;
        const char byte = bytes[pos];
        if (byte == kReturn) {
            page.column = 1;
            ++pos;
        } else if (byte == kLineFeed) {
            NewLine<kStores>(page, ansi.attribute);
            ++pos;
        } else if (const std::size_t known = byte == kEscape ? TakeKnownColor(ansi, From(bytes, pos)) : 0) {
            pos += known;
        } else {
            return pos;
        }
    }
}

template <bool kStores>
void Feed(TextPage& page, AnsiState& ansi, std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // The two runs that make up nearly all of a bulletin, taken whole.
        if (ansi.phase == AnsiPhase::Text) pos += TakeText<kStores>(page, ansi, From(bytes, pos));
        else if (ansi.phase == AnsiPhase::Control) pos += TakeParameters(ansi, From(bytes, pos));
        if (pos == bytes.size()) break;
        if (ansi.phase == AnsiPhase::Text && bytes[pos] == kEscape) {
            // TakeText stopped here: the sequence is no known colour.
            const std::size_t taken = TakeColorSequence(ansi, From(bytes, pos));
            pos += taken;
            if (taken > 0) continue;
        }
        const std::uint8_t byte = static_cast<std::uint8_t>(bytes[pos++]);
        switch (ansi.phase) {
        case AnsiPhase::Text: ActOnControl<kStores>(page, ansi, byte); break;
        case AnsiPhase::Escape: AfterEscape<kStores>(page, ansi, byte); break;
        case AnsiPhase::Intermediate: InIntermediate<kStores>(page, ansi, byte); break;
        case AnsiPhase::Control: InControlSequence<kStores>(page, ansi, byte); break;
        case AnsiPhase::String: InString<kStores>(page, ansi, byte); break;
        }
    }
}

// A feed splits where at least this many line feeds are still to come, so
// that the rows before it have most likely all scrolled off by its end...
constexpr std::size_t kLineFeedsAfterSplit = kPageRows + 2;
// ...and only when what comes before the split outweighs the page's copy.
constexpr std::size_t kLeastPassedBytes = 512;

// Where the bytes split into rows that are passed and rows that are drawn: at
// the kLineFeedsAfterSplit-th line feed from their end; 0 for no split.
std::size_t SplitPoint(std::string_view bytes) {
    std::size_t end = bytes.size();
    for (std::size_t found = 0; found < kLineFeedsAfterSplit; ++found) {
        if (end <= kLeastPassedBytes) return 0;
        const void* lineFeed = memrchr(bytes.data(), kLineFeed, end);
        if (lineFeed == nullptr) return 0;
        end = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - bytes.data());
    }
    return end < kLeastPassedBytes ? 0 : end;
}

}  // namespace

// Most of a large feed (a block of a bulletin) scrolls off the page before it
// ends, and no one sees those rows when the page does not keep them: their
// bytes are passed through the driver with the cursor, the colours, the
// scrolls and the bells kept exactly and no cell stored. Once the page has
// scrolled a whole page's worth of rows after that, every cell on it was
// stored after the split, so the page is the same as if every row had been
// drawn; when it has not (the cursor moved up, the rows were few), the feed is
// drawn again in full from the state it started from.
void FeedAnsi(TextPage& page, AnsiState& ansi, std::string_view bytes) {
    const std::size_t split = page.scrolledOff == nullptr ? SplitPoint(bytes) : 0;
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
