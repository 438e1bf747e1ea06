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
// This file is the driver's state machine, StepAnsi, one byte at a time: the
// one definition of what the console does. FeedAnsi (ansi_fast.cpp) takes a
// feed in larger steps, each of which leaves what StepAnsi leaves for its
// bytes.
#include <algorithm>

#include "console_private.h"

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

bool DosHonoursRendition(int parameter) {
    return parameter == 0 || parameter == 1 || parameter == 5 || parameter == 7 ||
           (parameter >= 30 && parameter <= 37) || (parameter >= 40 && parameter <= 47);
}

// The finals that EndControlSequence below acts on, and the first
// parameters it takes for J and K.
bool DosHonoursControl(std::uint8_t final, int firstParameter) {
    switch (final) {
    case 'J': return firstParameter == 2;
    case 'K': return firstParameter == 0;
    case 'm':
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'f':
    case 's':
    case 'u': return true;
    default: return false;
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
        value = std::min(AnsiState::kMaxParameterValue, value * 10 + (byte - '0'));
        return;
    }
    ansi.foreign = true;  // ':' sub-parameters and the private markers < = > ?
}

namespace {

template <bool kStores>
void DrawByte(TextPage& page, AnsiState& ansi, std::uint8_t byte) {
    const char drawn = static_cast<char>(byte);
    AnsiDraw<kStores>(page, std::string_view(&drawn, 1), ansi.attribute);
}

template <bool kStores>
void ActOnControl(TextPage& page, AnsiState& ansi, std::uint8_t byte) {
    switch (byte) {
    case kBell: ++page.pendingBells; break;
    case kBackspace: page.column = std::max(1, page.column - 1); break;
    case kLineFeed: AnsiLineFeed<kStores>(page, ansi.attribute); break;
    case kReturn: page.column = 1; break;
    case kTab: {
        // DOS expands a tab into blanks up to the next tab stop.
        static constexpr char kBlanks[kConsoleTabWidth + 1] = "        ";
        AnsiDraw<kStores>(page, std::string_view(kBlanks, kConsoleTabWidth - (page.column - 1) % kConsoleTabWidth),
                          ansi.attribute);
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
        DrawByte<kStores>(page, ansi, byte);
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

}  // namespace

template <bool kStores>
void StepAnsi(TextPage& page, AnsiState& ansi, std::uint8_t byte) {
    switch (ansi.phase) {
    case AnsiPhase::Text:
        if (IsConsoleControl(byte)) ActOnControl<kStores>(page, ansi, byte);
        else DrawByte<kStores>(page, ansi, byte);
        break;
    case AnsiPhase::Escape: AfterEscape<kStores>(page, ansi, byte); break;
    case AnsiPhase::Intermediate: InIntermediate<kStores>(page, ansi, byte); break;
    case AnsiPhase::Control: InControlSequence<kStores>(page, ansi, byte); break;
    case AnsiPhase::String: InString<kStores>(page, ansi, byte); break;
    }
}

template void StepAnsi<true>(TextPage& page, AnsiState& ansi, std::uint8_t byte);
template void StepAnsi<false>(TextPage& page, AnsiState& ansi, std::uint8_t byte);
