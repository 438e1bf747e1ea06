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
// The fast paths (text runs eight bytes at a time, colour sequences read in one
// pass, the known-colour cache) are measured by bench/pipeline_bench.cpp's
// preview figures and proven equal to the byte-at-a-time path by the test
// ConsoleAnsi.WholeAndByteByByteFeedsDrawTheSamePage and the ansi fuzz target.
#include <algorithm>
#include <bit>
#include <cstring>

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

void ActOnControl(TextPage& page, AnsiState& ansi, std::uint8_t byte) {
    switch (byte) {
    case kBell: ++page.pendingBells; break;
    case kBackspace: page.column = std::max(1, page.column - 1); break;
    case kLineFeed: LineFeed(page, ansi.attribute); break;
    case kReturn: page.column = 1; break;
    case kTab:
        // DOS expands a tab into blanks up to the next multiple of eight columns.
        do PutCharacter(page, ' ', ansi.attribute);
        while ((page.column - 1) % kTabWidth != 0);
        break;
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

void EndControlSequence(TextPage& page, AnsiState& ansi, std::uint8_t final) {
    ansi.phase = AnsiPhase::Text;
    if (ansi.foreign) return;
    const int first = ansi.parameterCount > 0 ? ansi.parameters[0] : 0;
    switch (final) {
    case 'm': SelectGraphicRendition(ansi); break;
    case 'J':
        if (first == 2) {
            FillPage(page, ansi.attribute);
            PlaceCursor(page, 1, 1);
        }
        break;
    case 'K':
        if (first == 0) FillToEndOfLine(page, ansi.attribute);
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
        ActOnControl(page, ansi, byte);
        return true;
    }
    if (byte >= 0x7F) {
        ansi.phase = AnsiPhase::Text;
        PutCharacter(page, byte, ansi.attribute);
        return true;
    }
    return false;
}

void AfterEscape(TextPage& page, AnsiState& ansi, std::uint8_t byte) {
    if (InterruptSequence(page, ansi, byte)) return;
    if (byte == '[') StartControlSequence(ansi);
    else if (byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X') ansi.phase = AnsiPhase::String;
    else if (byte < 0x30) ansi.phase = AnsiPhase::Intermediate;
    else ansi.phase = AnsiPhase::Text;  // a two-byte sequence such as ESC c, consumed
}

void InIntermediate(TextPage& page, AnsiState& ansi, std::uint8_t byte) {
    if (InterruptSequence(page, ansi, byte)) return;
    if (byte >= 0x30) ansi.phase = AnsiPhase::Text;
}

void InControlSequence(TextPage& page, AnsiState& ansi, std::uint8_t byte) {
    if (InterruptSequence(page, ansi, byte)) return;
    if (byte >= 0x40) EndControlSequence(page, ansi, byte);
    else if (byte >= 0x30) AddParameterByte(ansi, byte);
    else ansi.foreign = true;  // an intermediate byte
}

// A string ends at BEL or ST (ESC \), is aborted by CAN or SUB, and cannot
// outlast its line: CR and LF end it and then act as themselves.
void InString(TextPage& page, AnsiState& ansi, std::uint8_t byte) {
    if (byte == kBell || byte == kCancel || byte == kCtrlZ) ansi.phase = AnsiPhase::Text;
    else if (byte == kEscape) ansi.phase = AnsiPhase::Escape;
    else if (byte == kReturn || byte == kLineFeed) {
        ansi.phase = AnsiPhase::Text;
        ActOnControl(page, ansi, byte);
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

// The length of the run of ordinary characters at the start of bytes. Text
// is nearly all of a bulletin, so it is scanned eight bytes at a time, and the
// word that holds the run's end says where it ends with no byte-by-byte look.
std::size_t TextRunLength(std::string_view bytes) {
    std::size_t length = 0;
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

// Draws the run of ordinary characters at the start of bytes; returns its length.
std::size_t DrawText(TextPage& page, const AnsiState& ansi, std::string_view bytes) {
    const std::size_t length = TextRunLength(bytes);
    PutCharacters(page, bytes.substr(0, length), ansi.attribute);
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

constexpr std::size_t kKnownColorBytes = 16;

// The 16 bytes at the start of bytes as two words.
std::array<std::uint64_t, 2> LeadingWords(std::string_view bytes) {
    std::array<std::uint64_t, 2> words;
    std::memcpy(words.data(), bytes.data(), kKnownColorBytes);
    return words;
}

// The length of a known colour sequence that bytes start with, setting its
// colour; 0 when there is none (or too few bytes to compare at once).
std::size_t TakeKnownColor(AnsiState& ansi, std::string_view bytes) {
    if (bytes.size() < kKnownColorBytes) return 0;
    const std::array<std::uint64_t, 2> words = LeadingWords(bytes);
    for (const KnownColor& known : ansi.knownColors) {
        if (known.length == 0) continue;
        if (((words[0] ^ known.bytes[0]) & known.mask[0]) != 0) continue;
        if (((words[1] ^ known.bytes[1]) & known.mask[1]) != 0) continue;
        ansi.attribute = known.attribute;
        return known.length;
    }
    return 0;
}

void RememberColor(AnsiState& ansi, std::string_view sequence) {
    if (sequence.size() > kKnownColorBytes) return;
    char padded[kKnownColorBytes] = {};
    std::memcpy(padded, sequence.data(), sequence.size());
    char ones[kKnownColorBytes] = {};
    std::memset(ones, 0xFF, sequence.size());
    KnownColor& known = ansi.knownColors[ansi.nextKnownColor];
    ansi.nextKnownColor = (ansi.nextKnownColor + 1) % ansi.knownColors.size();
    std::memcpy(known.bytes.data(), padded, kKnownColorBytes);
    std::memcpy(known.mask.data(), ones, kKnownColorBytes);
    known.length = sequence.size();
    known.attribute = ansi.attribute;
}

// A colour sequence (ESC [ digits and semicolons m) that lies whole at the
// start of bytes, read in one pass: the form of nearly every sequence in a
// bulletin. Returns its length, or 0 when bytes do not start with one, which
// leaves it to the general path (and so to its limits).
std::size_t TakeColorSequence(AnsiState& ansi, std::string_view bytes) {
    if (bytes.size() < 3 || bytes[1] != '[') return 0;
    if (const std::size_t known = TakeKnownColor(ansi, bytes)) return known;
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

}  // namespace

void FeedAnsi(TextPage& page, AnsiState& ansi, std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // The two runs that make up nearly all of a bulletin, taken whole.
        if (ansi.phase == AnsiPhase::Text) pos += DrawText(page, ansi, bytes.substr(pos));
        else if (ansi.phase == AnsiPhase::Control) pos += TakeParameters(ansi, bytes.substr(pos));
        if (pos == bytes.size()) break;
        if (ansi.phase == AnsiPhase::Text && bytes[pos] == kEscape) {
            const std::size_t taken = TakeColorSequence(ansi, bytes.substr(pos));
            pos += taken;
            if (taken > 0) continue;
        }
        const std::uint8_t byte = static_cast<std::uint8_t>(bytes[pos++]);
        switch (ansi.phase) {
        case AnsiPhase::Text: ActOnControl(page, ansi, byte); break;
        case AnsiPhase::Escape: AfterEscape(page, ansi, byte); break;
        case AnsiPhase::Intermediate: InIntermediate(page, ansi, byte); break;
        case AnsiPhase::Control: InControlSequence(page, ansi, byte); break;
        case AnsiPhase::String: InString(page, ansi, byte); break;
        }
    }
}
