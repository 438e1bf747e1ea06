// The ANSI console driver: what is written to the console device drawn into
// the page, as the DOS driver did. Its own sequences (colours, clears, cursor
// moves, save and restore) act on the page; every other sequence is consumed
// whole and ignored, so nothing of it ever reaches the host terminal.
#include <algorithm>
#include <cstring>

#include "console/console.h"

namespace {

constexpr std::uint8_t kBell = 0x07;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kReturn = 0x0D;
constexpr std::uint8_t kCancel = 0x18;
constexpr std::uint8_t kSubstitute = 0x1A;
constexpr std::uint8_t kEsc = 0x1B;
constexpr int kMaxParameterValue = 9999;

// ANSI colour numbers 0-7 to PC colour numbers (and back: the map is its own inverse).
constexpr std::array<std::uint8_t, 8> kPcColor = {0, 4, 2, 6, 1, 5, 3, 7};

// The controls the DOS console acts on; every other byte is drawn.
constexpr std::array<bool, 256> kConsoleControls = [] {
    std::array<bool, 256> controls{};
    for (const std::uint8_t b : {kBell, kBackspace, kTab, kLineFeed, kReturn, kEsc}) controls[b] = true;
    return controls;
}();

bool IsConsoleControl(std::uint8_t b) { return kConsoleControls[b]; }

void ActOnControl(TextPage& page, AnsiState& ansi, std::uint8_t b) {
    switch (b) {
    case kBell: ++page.pendingBells; break;
    case kBackspace: page.column = std::max(1, page.column - 1); break;
    case kLineFeed: LineFeed(page, ansi.attribute); break;
    case kReturn: page.column = 1; break;
    case kTab:
        // DOS expands a tab into blanks up to the next multiple of eight columns.
        do PutCharacter(page, ' ', ansi.attribute);
        while ((page.column - 1) % 8 != 0);
        break;
    case kEsc: ansi.phase = AnsiPhase::Escape; break;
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

ScreenAttribute WithGraphicRendition(ScreenAttribute a, int p) {
    if (p == 0) return 0x07;
    if (p == 1) return static_cast<ScreenAttribute>(a | 0x08);
    if (p == 5) return static_cast<ScreenAttribute>(a | 0x80);
    if (p == 7) return static_cast<ScreenAttribute>((a & 0x88) | ((a & 0x07) << 4) | ((a >> 4) & 0x07));
    if (p >= 30 && p <= 37)
        return static_cast<ScreenAttribute>((a & 0xF8) | kPcColor[static_cast<std::size_t>(p - 30)]);
    if (p >= 40 && p <= 47)
        return static_cast<ScreenAttribute>((a & 0x8F) | (kPcColor[static_cast<std::size_t>(p - 40)] << 4));
    return a;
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

void AddParameterByte(AnsiState& ansi, std::uint8_t b) {
    if (ansi.parameterCount == 0) ansi.parameterCount = 1;
    if (b == ';') {
        // More than sixteen parameters: no sequence of the driver's, so it is ignored.
        if (ansi.parameterCount < AnsiState::kMaxParameters) ++ansi.parameterCount;
        else ansi.foreign = true;
        return;
    }
    if (b >= '0' && b <= '9') {
        int& value = ansi.parameters[static_cast<std::size_t>(ansi.parameterCount - 1)];
        value = std::min(kMaxParameterValue, value * 10 + (b - '0'));
        return;
    }
    ansi.foreign = true;  // ':' sub-parameters and the private markers < = > ?
}

// A byte that may not stand inside a sequence ends it: CAN and SUB abort it,
// ESC starts a new one, the other C0 controls act as in text; anything from
// DEL up is drawn, so a broken sequence never swallows the text after it.
bool InterruptSequence(TextPage& page, AnsiState& ansi, std::uint8_t b) {
    if (b == kCancel || b == kSubstitute) {
        ansi.phase = AnsiPhase::Text;
        return true;
    }
    if (b == kEsc) {
        ansi.phase = AnsiPhase::Escape;
        return true;
    }
    if (b < 0x20) {
        ActOnControl(page, ansi, b);
        return true;
    }
    if (b >= 0x7F) {
        ansi.phase = AnsiPhase::Text;
        PutCharacter(page, b, ansi.attribute);
        return true;
    }
    return false;
}

void AfterEscape(TextPage& page, AnsiState& ansi, std::uint8_t b) {
    if (InterruptSequence(page, ansi, b)) return;
    if (b == '[') StartControlSequence(ansi);
    else if (b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X') ansi.phase = AnsiPhase::String;
    else if (b < 0x30) ansi.phase = AnsiPhase::Intermediate;
    else ansi.phase = AnsiPhase::Text;  // a two-byte sequence such as ESC c, consumed
}

void InIntermediate(TextPage& page, AnsiState& ansi, std::uint8_t b) {
    if (InterruptSequence(page, ansi, b)) return;
    if (b >= 0x30) ansi.phase = AnsiPhase::Text;
}

void InControlSequence(TextPage& page, AnsiState& ansi, std::uint8_t b) {
    if (InterruptSequence(page, ansi, b)) return;
    if (b >= 0x40) EndControlSequence(page, ansi, b);
    else if (b >= 0x30) AddParameterByte(ansi, b);
    else ansi.foreign = true;  // an intermediate byte
}

// A string ends at BEL or ST (ESC \), is aborted by CAN or SUB, and cannot
// outlast its line: CR and LF end it and then act as themselves.
void InString(TextPage& page, AnsiState& ansi, std::uint8_t b) {
    if (b == kBell || b == kCancel || b == kSubstitute) ansi.phase = AnsiPhase::Text;
    else if (b == kEsc) ansi.phase = AnsiPhase::Escape;
    else if (b == kReturn || b == kLineFeed) {
        ansi.phase = AnsiPhase::Text;
        ActOnControl(page, ansi, b);
    }
}

// Whether any of the eight bytes in word is below 20h (the classic test for
// a byte less than n, exact as a yes or no for n up to 80h).
bool HasControlByte(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    return ((word - kOnes * 0x20) & ~word & (kOnes * 0x80)) != 0;
}

// The length of the run of ordinary characters at the start of bytes. Text
// is nearly all of a bulletin, so it is scanned eight bytes at a time.
std::size_t TextRunLength(std::string_view bytes) {
    std::size_t n = 0;
    std::uint64_t word = 0;
    while (n + sizeof word <= bytes.size()) {
        std::memcpy(&word, bytes.data() + n, sizeof word);
        if (HasControlByte(word)) break;
        n += sizeof word;
    }
    while (n < bytes.size() && !IsConsoleControl(static_cast<std::uint8_t>(bytes[n]))) ++n;
    return n;
}

// Draws the run of ordinary characters at the start of bytes; returns its length.
std::size_t DrawText(TextPage& page, const AnsiState& ansi, std::string_view bytes) {
    const std::size_t n = TextRunLength(bytes);
    PutCharacters(page, bytes.substr(0, n), ansi.attribute);
    return n;
}

// Takes the run of parameter bytes at the start of bytes; returns its length.
// Plain digits and semicolons, the whole of a colour sequence, are taken here;
// anything else goes through AddParameterByte.
std::size_t TakeParameters(AnsiState& ansi, std::string_view bytes) {
    std::size_t n = 0;
    while (n < bytes.size()) {
        const std::uint8_t b = static_cast<std::uint8_t>(bytes[n]);
        if (b >= '0' && b <= '9') {
            if (ansi.parameterCount == 0) ansi.parameterCount = 1;
            int& value = ansi.parameters[static_cast<std::size_t>(ansi.parameterCount - 1)];
            if (value < kMaxParameterValue) value = std::min(kMaxParameterValue, value * 10 + (b - '0'));
        } else if (b >= 0x3A && b <= 0x3F) {
            AddParameterByte(ansi, b);
        } else {
            break;
        }
        ++n;
    }
    return n;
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
    for (const AnsiState::KnownColor& known : ansi.knownColors) {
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
    AnsiState::KnownColor& known = ansi.knownColors[ansi.nextKnownColor];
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
    for (std::size_t n = 2; n < bytes.size(); ++n) {
        const char b = bytes[n];
        if (b >= '0' && b <= '9') {
            value = std::min(kMaxParameterValue, value * 10 + (b - '0'));
        } else if (b == ';' && ++separators < AnsiState::kMaxParameters) {
            startsWithReset = startsWithReset || (separators == 1 && value == 0);
            attribute = WithGraphicRendition(attribute, value);
            value = 0;
        } else if (b == 'm') {
            ansi.attribute = WithGraphicRendition(attribute, value);
            if (startsWithReset || (separators == 0 && value == 0)) RememberColor(ansi, bytes.substr(0, n + 1));
            return n + 1;
        } else {
            return 0;
        }
    }
    return 0;
}

}  // namespace

void FeedAnsi(TextPage& page, AnsiState& ansi, std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        // The two runs that make up nearly all of a bulletin, taken whole.
        if (ansi.phase == AnsiPhase::Text) i += DrawText(page, ansi, bytes.substr(i));
        else if (ansi.phase == AnsiPhase::Control) i += TakeParameters(ansi, bytes.substr(i));
        if (i == bytes.size()) break;
        if (ansi.phase == AnsiPhase::Text && bytes[i] == kEsc) {
            const std::size_t taken = TakeColorSequence(ansi, bytes.substr(i));
            i += taken;
            if (taken > 0) continue;
        }
        const std::uint8_t b = static_cast<std::uint8_t>(bytes[i++]);
        switch (ansi.phase) {
        case AnsiPhase::Text: ActOnControl(page, ansi, b); break;
        case AnsiPhase::Escape: AfterEscape(page, ansi, b); break;
        case AnsiPhase::Intermediate: InIntermediate(page, ansi, b); break;
        case AnsiPhase::Control: InControlSequence(page, ansi, b); break;
        case AnsiPhase::String: InString(page, ansi, b); break;
        }
    }
}
