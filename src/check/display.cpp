// The walk through what a display file draws: its bytes through the
// console's own driver (AnsiTrace) a step at a time, text in runs, with the
// file's lines counted as they end, and at each step what a caller's
// terminal makes of it. Rows and columns are the driver's, those --view
// shows.
#include <algorithm>

#include "check_private.h"

namespace {

constexpr std::uint64_t kColumns = kScreenColumns;
// The rows a 24-row terminal shows, the smallest a caller's is.
constexpr std::uint64_t kShownRows = 24;
// The first bytes of a sequence that its message shows.
constexpr std::size_t kHeadBytes = 24;
// The most letters of an @-code after its first.
constexpr std::size_t kMaxAtCode = 32;

// One walk over bytes, which begin at the display's offset in the file.
struct Walk {
    Display& display;
    FindingList& findings;
    std::string_view bytes;
    std::uint64_t base;
};

Position At(const Walk& walk, std::size_t index) {
    return {walk.display.line, walk.base + index - walk.display.lineStart + 1};
}

// The byte at index, or -1 past the bytes.
int Peek(const Walk& walk, std::size_t index) {
    return index < walk.bytes.size() ? static_cast<unsigned char>(walk.bytes[index]) : -1;
}

bool IsDigit(int byte) { return byte >= '0' && byte <= '9'; }
bool IsHexDigit(int byte) { return IsDigit(byte) || (byte >= 'A' && byte <= 'F') || (byte >= 'a' && byte <= 'f'); }
bool IsUpper(int byte) { return byte >= 'A' && byte <= 'Z'; }
bool IsAtCodeLetter(int byte) {
    return IsUpper(byte) || IsDigit(byte) || (byte >= 'a' && byte <= 'z') || byte == '_' || byte == ':' ||
           byte == '-' || byte == '.';
}

std::string RowText(std::uint64_t row) { return "row " + std::to_string(row); }

// The line ends

void EndLine(Walk& walk, std::size_t index, LineEndForm form, Position start) {
    Display& display = walk.display;
    const int formIndex = static_cast<int>(form);
    ++display.lineEnds[static_cast<std::size_t>(formIndex)];
    if (display.firstLineEnd < 0) {
        display.firstLineEnd = formIndex;
    } else if (formIndex != display.firstLineEnd && !display.mixed) {
        display.mixed = true;
        display.mixedAt = start;
        display.mixedForm = form;
    }
    ++display.line;
    display.lineStart = walk.base + index + 1;
}

// Rows and columns

void ReachRow(Display& display, std::uint64_t row, const Position& at) {
    display.rows = std::max(display.rows, row);
    if (row > kShownRows && !display.tall) {
        display.tall = true;
        display.tallAt = at;
    }
}

// The row that filled column 80 has ended with a line end (CR LF, LF or CR).
void WrappedRowEnded(Walk& walk, std::string_view lineEnd, bool blankRow) {
    Display& display = walk.display;
    display.wrapPending = false;
    if (blankRow) ++display.wrappedBlankRows;
    Report(walk.findings, FindingKind::Wrap80, Severity::Warning, display.wrapAt, [&] {
        const std::string start = RowText(display.wrapRow) + " fills column 80, then " + std::string(lineEnd) +
                                  ": DOS-style terminals have already moved to the next row, ";
        if (blankRow) return start + "so a blank row follows it; keep the row within 79 columns";
        return start + "terminals that wait to wrap go back to this row's start and draw the next row over it";
    });
}

void NoteClearWithoutHome(Walk& walk) {
    Display& display = walk.display;
    display.clearPending = false;
    Report(walk.findings, FindingKind::ClearHome, Severity::Note, display.clearAt, [] {
        return std::string(
            "ESC[2J clears the screen with no cursor home (ESC[H) before the first glyph: DOS-style terminals home "
            "the cursor, VT-style ones draw from wherever it stood");
    });
}

// The cells drawn from before to after (a run of text, a tab's blanks, a byte
// that broke off a sequence): cell k drawn by the byte at first + k, or all
// by the byte at first (oneByte).
void Drawn(Walk& walk, TracedCursor before, TracedCursor after, std::size_t first, bool oneByte) {
    Display& display = walk.display;
    const std::uint64_t cells =
        (after.row - before.row) * kColumns + static_cast<std::uint64_t>(after.column) - before.column;
    if (cells == 0) return;
    const auto cellAt = [&](std::uint64_t k) { return At(walk, oneByte ? first : first + k); };
    if (display.clearPending) NoteClearWithoutHome(walk);
    display.cursorHome = false;
    const auto column = static_cast<std::uint64_t>(before.column);
    // The columns of the row, its wraps counted on: the 81st is the first past the screen's edge.
    const std::uint64_t firstColumn = column + kColumns * display.wrapsInRow;
    const std::uint64_t lastColumn = firstColumn + cells - 1;
    display.widest = std::max(display.widest, lastColumn);
    if (lastColumn > kColumns && display.wideLine != display.line) {
        display.wideLine = display.line;
        const std::uint64_t k = firstColumn > kColumns ? 0 : kColumns + 1 - firstColumn;
        const std::uint64_t row = before.row + (column - 1 + k) / kColumns;
        Report(walk.findings, FindingKind::Wide, Severity::Warning, cellAt(k), [&] {
            return "the row goes on past column 80 here: a DOS-era terminal wraps it onto " + RowText(row) +
                   ", a wider one draws it on in the same row";
        });
    }
    const std::uint64_t reach = column - 1 + cells;  // from column 1 of the first row
    const std::uint64_t lastRow = before.row + (reach - 1) / kColumns;
    if (lastRow > kShownRows && !display.tall) {
        const std::uint64_t k = before.row > kShownRows ? 0 : (kShownRows + 1 - before.row) * kColumns - (column - 1);
        ReachRow(display, lastRow, cellAt(k));
    } else {
        display.rows = std::max(display.rows, lastRow);
    }
    display.wrapsInRow += reach / kColumns;
    display.wrapPending = reach % kColumns == 0;
    if (display.wrapPending) {
        display.wrapAt = cellAt(cells - 1);
        display.wrapRow = lastRow;
    }
}

// Control bytes

void ReportControl(Walk& walk, std::size_t index, std::uint8_t byte) {
    Report(walk.findings, FindingKind::Control, Severity::Warning, At(walk, index), [byte] {
        const std::string named = "the control byte " + ControlName(byte);
        switch (byte) {
        case kNul:
            return named +
                   ": the DOS console draws a blank, other terminals draw nothing and the rest of the row "
                   "moves left";
        case kBell: return named + ": the caller's terminal beeps";
        case kBackspace: return named + ": the cursor steps back, and what follows is drawn over the character before";
        default:
            return named + ": the DOS console draws it as " + std::string(GlyphUtf8(byte)) +
                   ", other terminals act on it or draw nothing";
        }
    });
}

void Returned(Walk& walk, std::size_t index) {
    Display& display = walk.display;
    const bool feedFollows = Peek(walk, index + 1) == kLineFeed;
    if (display.wrapPending) WrappedRowEnded(walk, feedFollows ? "CR LF" : "CR", feedFollows);
    display.wrapsInRow = 0;
    if (feedFollows) {
        display.returnBeforeFeed = true;
        display.returnAt = At(walk, index);
    } else {
        EndLine(walk, index, LineEndForm::Return, At(walk, index));
    }
}

void Fed(Walk& walk, std::size_t index, TracedCursor before) {
    Display& display = walk.display;
    const bool pair = display.returnBeforeFeed;
    display.returnBeforeFeed = false;
    if (display.wrapPending) WrappedRowEnded(walk, "LF", true);
    display.wrapsInRow = 0;
    ReachRow(display, before.row, At(walk, index));
    EndLine(walk, index, pair ? LineEndForm::ReturnFeed : LineEndForm::Feed, pair ? display.returnAt : At(walk, index));
}

// A console control acted on, in text or inside a sequence.
void Acted(Walk& walk, std::size_t index, std::uint8_t byte, TracedCursor before, TracedCursor after) {
    Display& display = walk.display;
    if (before.column != after.column || before.row != after.row) display.cursorHome = false;
    switch (byte) {
    case kReturn: Returned(walk, index); break;
    case kLineFeed: Fed(walk, index, before); break;
    case kTab: Drawn(walk, before, after, index, true); break;
    case kBackspace:
        display.wrapPending = false;
        ReportControl(walk, index, byte);
        break;
    default: ReportControl(walk, index, byte); break;
    }
}

// Board codes and the control bytes drawn as glyphs

template <class Message>
void ReportBoardCode(Walk& walk, std::size_t index, Message&& message) {
    Report(walk.findings, FindingKind::BoardCode, Severity::Note, At(walk, index), message);
}

// A pipe colour code: "|" and two digits.
void PipeCode(Walk& walk, std::size_t index) {
    if (!IsDigit(Peek(walk, index + 1)) || !IsDigit(Peek(walk, index + 2))) return;
    ReportBoardCode(walk, index, [&] {
        return Excerpt(walk.bytes.substr(index, 3)) +
               ": a pipe colour code, which Mystic, Renegade and ENiGMA-style boards turn into a colour and other "
               "boards show as it stands";
    });
}

// A PCBoard @X code (@X and two hexadecimal digits) or a Synchronet @-code
// (an upper-case letter and up to kMaxAtCode more between two @); returns the
// index after what it took.
std::size_t AtCode(Walk& walk, std::size_t index) {
    if (Peek(walk, index + 1) == 'X' && IsHexDigit(Peek(walk, index + 2)) && IsHexDigit(Peek(walk, index + 3))) {
        ReportBoardCode(walk, index, [&] {
            return Excerpt(walk.bytes.substr(index, 4)) +
                   ": a PCBoard @X colour code, which PCBoard-style boards turn into a colour";
        });
        return index + 4;
    }
    if (!IsUpper(Peek(walk, index + 1))) return index + 1;
    std::size_t end = index + 2;
    while (end < index + 2 + kMaxAtCode && IsAtCodeLetter(Peek(walk, end))) ++end;
    if (Peek(walk, end) != '@') return index + 1;
    ReportBoardCode(walk, index, [&] {
        return Excerpt(walk.bytes.substr(index, end + 1 - index)) +
               ": a Synchronet @-code, which the board replaces before callers see it";
    });
    return end + 1;
}

// A notable byte in text that is no console control; returns the index after
// what it took.
std::size_t Special(Walk& walk, std::size_t index) {
    const auto byte = static_cast<std::uint8_t>(walk.bytes[index]);
    const int next = Peek(walk, index + 1);
    if (byte == '|') {
        PipeCode(walk, index);
    } else if (byte == '@') {
        return AtCode(walk, index);
    } else if (byte == 0x01) {
        const bool lettered = next >= 0x20 && next < kDelete;
        ReportBoardCode(walk, index, [&] {
            return std::string("Ctrl-A") + (lettered ? " " + Excerpt(walk.bytes.substr(index + 1, 1)) : "") +
                   ": a Synchronet Ctrl-A code, which the board acts on (the DOS console draws its Ctrl-A as " +
                   std::string(GlyphUtf8(byte)) + ")";
        });
    } else if (byte == 0x03 && IsDigit(next)) {
        ReportBoardCode(walk, index, [&] {
            return "Ctrl-C " + std::string(1, static_cast<char>(next)) +
                   ": a WWIV heart code, a colour on WWIV (the DOS console draws its Ctrl-C as " +
                   std::string(GlyphUtf8(byte)) + ")";
        });
    } else {
        ReportControl(walk, index, byte);
    }
    return index + 1;
}

// Escape sequences

void StartSequence(Walk& walk, std::size_t index) {
    Display& display = walk.display;
    display.inSequence = true;
    display.escapes = true;
    display.sequenceOffset = walk.base + index;
    display.sequenceAt = At(walk, index);
    display.sequenceHead.clear();
    display.sequenceBytes = 0;
    display.controlInSequence = false;
}

// What is wrong with a sequence that has ended, for a caller's DOS-era
// terminal; None for one it honours.
enum class SequenceFault {
    None,
    Foreign,        // a private marker, sub-parameters, an intermediate, too many parameters
    Rendition,      // a colour parameter the terminal lacks
    Unknown,        // a control sequence it ignores
    StatusRequest,  // ESC [ 6 n: the terminal answers with keys
    ControlInside,  // a control byte inside, which acted at once
    Escape,         // ESC and a final byte, with intermediates or none
    String,
    Aborted,
    Abandoned,
    Restarted,
    Unterminated,
};

SequenceFault FaultOf(const Display& display) {
    const TracedSequence& sequence = display.sequence;
    switch (sequence.step) {
    case SequenceStep::Aborted: return SequenceFault::Aborted;
    case SequenceStep::Abandoned: return SequenceFault::Abandoned;
    case SequenceStep::Open: return SequenceFault::Unterminated;
    case SequenceStep::Restarted:
        if (sequence.form != SequenceForm::String) return SequenceFault::Restarted;
        break;
    case SequenceStep::Ended:
    case SequenceStep::Control: break;
    }
    if (sequence.form == SequenceForm::String) return SequenceFault::String;
    if (sequence.form == SequenceForm::Escape) return SequenceFault::Escape;
    if (sequence.foreign) return SequenceFault::Foreign;
    const int first = sequence.parameterCount > 0 ? sequence.parameters[0] : 0;
    if (sequence.last == 'n' && first == 6) return SequenceFault::StatusRequest;
    if (!DosHonoursControl(sequence.last, first)) return SequenceFault::Unknown;
    if (sequence.last == 'm')
        for (int i = 0; i < sequence.parameterCount; ++i)
            if (!DosHonoursRendition(sequence.parameters[static_cast<std::size_t>(i)])) return SequenceFault::Rendition;
    if (display.controlInSequence) return SequenceFault::ControlInside;
    return SequenceFault::None;
}

std::string_view StringName(std::uint8_t introducer) {
    switch (introducer) {
    case ']': return "an OSC string";
    case 'P': return "a DCS string";
    case '_': return "an APC string";
    case '^': return "a PM string";
    default: return "an SOS string";
    }
}

// What a colour sequence holds that a DOS-era terminal lacks.
std::string RenditionProblem(const TracedSequence& sequence) {
    for (int i = 0; i < sequence.parameterCount; ++i) {
        const int parameter = sequence.parameters[static_cast<std::size_t>(i)];
        const int next = i + 1 < sequence.parameterCount ? sequence.parameters[static_cast<std::size_t>(i + 1)] : -1;
        if ((parameter == 38 || parameter == 48) && next == 5)
            return "a 256-colour sequence, which DOS-era terminals lack: they take its 5 as blink";
        if ((parameter == 38 || parameter == 48) && next == 2)
            return "a true-colour sequence, which DOS-era terminals lack: they take its numbers as colours of their "
                   "own";
        if ((parameter >= 90 && parameter <= 97) || (parameter >= 100 && parameter <= 107))
            return "a bright colour (90-97, 100-107), which DOS-era terminals lack: 1 (bold) with 30-37 makes a "
                   "bright foreground";
        if (!DosHonoursRendition(parameter))
            return "colour parameter " + std::to_string(parameter) +
                   " is not one DOS-era terminals know (they know 0, 1, 5, 7, 30-37 and 40-47)";
    }
    return {};
}

// Why a control sequence's own kind is not one the terminal honours.
std::string ForeignProblem(const Display& display) {
    const std::string_view head = display.sequenceHead;
    const char marker = head.size() > 2 ? head[2] : '\0';
    std::string why = "an intermediate byte";
    if (marker == '<' || marker == '=' || marker == '>' || marker == '?') why = "a private mode";
    else if (head.find(':') != std::string_view::npos) why = "colon sub-parameters";
    else if (display.sequence.parameterCount == kAnsiMaxParameters) why = "more than 16 parameters";
    return "a sequence DOS-era terminals do not honour (" + why +
           "): they draw nothing of it, other terminals act on "
           "it";
}

std::string SequenceMessage(const Display& display, SequenceFault fault) {
    const TracedSequence& sequence = display.sequence;
    const std::string shown = display.sequenceBytes == 1
                                  ? std::string("a lone ESC")
                                  : Excerpt(display.sequenceHead) + (display.sequenceBytes > kHeadBytes ? "..." : "");
    switch (fault) {
    case SequenceFault::Foreign: return shown + ": " + ForeignProblem(display);
    case SequenceFault::Rendition: return shown + ": " + RenditionProblem(sequence);
    case SequenceFault::StatusRequest:
        return shown +
               ": asks the caller's terminal where its cursor is, and the answer comes back as keys the board takes "
               "as typed";
    case SequenceFault::Unknown:
        if (sequence.last == 'J') return shown + ": DOS-era terminals clear the screen only with ESC[2J";
        if (sequence.last == 'K')
            return shown + ": DOS-era terminals clear only from the cursor to the row's end (ESC[K)";
        return shown + ": a sequence DOS-era terminals do not honour (final byte " +
               Excerpt(std::string(1, static_cast<char>(sequence.last))) + ")";
    case SequenceFault::ControlInside:
        return shown + ": a control byte stands inside the sequence and acts at once, in the middle of it";
    case SequenceFault::Escape: return shown + ": an escape sequence DOS-era terminals do not honour";
    case SequenceFault::String:
        return shown + ": " + std::string(StringName(sequence.introducer)) +
               ", which DOS-era terminals do not honour (some draw it as text)" +
               (sequence.step == SequenceStep::Control ? "; it is not ended before the line end" : "");
    case SequenceFault::Aborted:
        return shown + ": cut short by " + ControlName(sequence.last) + " before its final byte";
    case SequenceFault::Abandoned:
        return shown + ": broken off by the byte " + HexByte(sequence.last) + ", which is drawn as text";
    case SequenceFault::Restarted: return shown + ": broken off by the next ESC before its final byte";
    case SequenceFault::Unterminated: return shown + ": the file ends inside the sequence";
    case SequenceFault::None: break;
    }
    return shown;
}

// A control sequence the driver honours that moves the cursor or clears the screen.
void Placed(Walk& walk, TracedCursor before) {
    Display& display = walk.display;
    const TracedSequence& sequence = display.sequence;
    const int first = sequence.parameterCount > 0 ? sequence.parameters[0] : 0;
    const int second = sequence.parameterCount > 1 ? sequence.parameters[1] : 0;
    const bool moved = before.column != sequence.cursor.column || before.row != sequence.cursor.row;
    switch (sequence.last) {
    case 'H':
    case 'f':
        display.clearPending = false;
        display.wrapPending = false;
        display.wrapsInRow = 0;
        display.cursorHome = first <= 1 && second <= 1;
        break;
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'u':
        display.wrapPending = false;
        display.wrapsInRow = 0;
        display.cursorHome = display.cursorHome && !moved;
        break;
    case 'J':
        if (first != 2) break;
        display.wrapPending = false;
        display.wrapsInRow = 0;
        if (!display.cursorHome && display.meaning != FileMeaning::Plain) {  // a plain file's escapes are reported
            display.clearPending = true;
            display.clearAt = display.sequenceAt;
        }
        break;
    default: break;
    }
}

// A colour sequence the driver honoured, kept in place of the oldest.
void RememberSequence(Display& display) {
    if (display.sequenceBytes > kKnownSequenceBytes) return;
    KnownSequence& known = display.known[display.nextKnown];
    display.nextKnown = (display.nextKnown + 1) % display.known.size();
    known.bytes.fill(0);
    std::copy(display.sequenceHead.begin(), display.sequenceHead.end(), known.bytes.begin());
    known.length = display.sequenceHead.size();
    known.ignored = static_cast<std::uint16_t>(0xFFFF << known.length);
}

// A sequence has ended; before is the cursor before its last step, and
// endIndex the index after it.
void EndSequence(Walk& walk, TracedCursor before, std::size_t endIndex) {
    Display& display = walk.display;
    display.inSequence = false;
    const TracedSequence& sequence = display.sequence;
    // ESC \ right after a string is the string's terminator, reported with it.
    if (sequence.form == SequenceForm::Escape && sequence.introducer == '\\' &&
        display.sequenceOffset == display.stringEndedAt)
        return;
    if (sequence.form == SequenceForm::String && sequence.step == SequenceStep::Restarted)
        display.stringEndedAt = walk.base + endIndex;
    if (sequence.step == SequenceStep::Ended && sequence.form == SequenceForm::Control && !sequence.foreign)
        Placed(walk, before);
    if (display.meaning == FileMeaning::Plain) {
        Report(walk.findings, FindingKind::PlainEscape, Severity::Warning, display.sequenceAt, [&] {
            return Excerpt(display.sequenceHead) + (display.sequenceBytes > kHeadBytes ? "..." : "") +
                   ": an escape sequence in a file meant to be plain: callers who asked for no ANSI get its bytes "
                   "as text";
        });
        return;
    }
    const SequenceFault fault = FaultOf(display);
    if (fault == SequenceFault::None) {
        if (sequence.last == 'm') RememberSequence(display);
        return;
    }
    Report(walk.findings, FindingKind::Sequence, Severity::Warning, display.sequenceAt,
           [&] { return SequenceMessage(display, fault); });
}

// One step of the sequence being walked, from index; returns the bytes taken.
std::size_t StepSequence(Walk& walk, std::size_t index) {
    Display& display = walk.display;
    const TracedCursor before = display.cursor;
    const std::size_t taken = TraceSequence(*display.trace, walk.bytes.substr(index), display.sequence);
    if (display.sequenceHead.size() < kHeadBytes)
        display.sequenceHead += walk.bytes.substr(index, std::min(taken, kHeadBytes - display.sequenceHead.size()));
    display.sequenceBytes += taken;
    display.cursor = display.sequence.cursor;
    const std::size_t end = index + taken;
    switch (display.sequence.step) {
    case SequenceStep::Open: break;
    case SequenceStep::Control:
        if (display.sequence.form == SequenceForm::String) EndSequence(walk, before, end);
        else display.controlInSequence = true;
        Acted(walk, end - 1, display.sequence.last, before, display.cursor);
        break;
    case SequenceStep::Abandoned:
        EndSequence(walk, before, end);
        Drawn(walk, before, display.cursor, end - 1, true);
        break;
    case SequenceStep::Ended:
    case SequenceStep::Aborted:
    case SequenceStep::Restarted: EndSequence(walk, before, end); break;
    }
    return taken;
}

// Text

void DrawText(Walk& walk, std::size_t from, std::size_t to) {
    if (to <= from) return;
    Display& display = walk.display;
    const TracedCursor before = display.cursor;
    display.cursor = TraceText(*display.trace, walk.bytes.substr(from, to - from));
    Drawn(walk, before, display.cursor, from, false);
}

// The length of a colour sequence met before that starts at index; 0 when
// none does (and in a plain file, whose every sequence is a finding).
std::size_t KnownAt(const Walk& walk, std::size_t index) {
    const Display& display = walk.display;
    if (!display.takesKnownSequences || display.meaning == FileMeaning::Plain ||
        index + kKnownSequenceBytes > walk.bytes.size())
        return 0;
    return KnownSequenceLength(display.known, walk.bytes.data() + index);
}

// A console control in text at index; returns the index to go on from.
std::size_t Control(Walk& walk, std::size_t index) {
    Display& display = walk.display;
    const auto byte = static_cast<std::uint8_t>(walk.bytes[index]);
    if (byte == kEscape) {
        if (const std::size_t known = KnownAt(walk, index); known > 0) {
            display.escapes = true;
            return index + known;
        }
        StartSequence(walk, index);  // its walk takes the ESC
        return index;
    }
    const TracedCursor before = display.cursor;
    display.cursor = TraceControl(*display.trace, byte);
    Acted(walk, index, byte, before, display.cursor);
    return index + 1;
}

// Text from index up to the first console control and that control, or up
// to limit; returns the index to go on from.
std::size_t WalkText(Walk& walk, std::size_t index, std::size_t limit) {
    const std::size_t runStart = index;
    while (index < limit) {
        const std::size_t at = NextNotable(walk.bytes, index, limit);
        if (at == limit) {
            index = limit;
            break;
        }
        if (IsConsoleControl(static_cast<std::uint8_t>(walk.bytes[at]))) {
            DrawText(walk, runStart, at);
            return Control(walk, at);
        }
        index = Special(walk, at);
    }
    DrawText(walk, runStart, index);
    return index;
}

}  // namespace

std::size_t WalkDisplay(Display& display, FindingList& findings, std::string_view bytes, std::size_t limit) {
    Walk walk{display, findings, bytes, display.offset};
    std::size_t index = 0;
    while (index < limit) index = display.inSequence ? index + StepSequence(walk, index) : WalkText(walk, index, limit);
    display.offset += index;
    return index;
}

void EndDisplay(Display& display, FindingList& findings) {
    if (display.inSequence) {
        Walk walk{display, findings, {}, display.offset};
        display.sequence.step = SequenceStep::Open;
        EndSequence(walk, display.cursor, 0);
    }
    if (display.tall)
        Report(findings, FindingKind::Tall, Severity::Note, display.tallAt, [&] {
            return "the file draws " + std::to_string(display.rows) +
                   " rows, more than a 24-row screen shows: its first screen ends with row 24, and row 25, drawn "
                   "from here, scrolls row 1 away unless the board pauses";
        });
    const auto count = [&](LineEndForm form) { return display.lineEnds[static_cast<std::size_t>(form)]; };
    if (display.mixed)
        Report(findings, FindingKind::LineEnd, Severity::Warning, display.mixedAt, [&] {
            constexpr std::array<std::string_view, kLineEndForms> kNames = {"CR LF", "LF alone", "CR alone"};
            const auto name = [&](int form) { return std::string(kNames[static_cast<std::size_t>(form)]); };
            return "this line ends with " + name(static_cast<int>(display.mixedForm)) + " where line 1 ends with " +
                   name(display.firstLineEnd) + ": the file mixes line ends (" +
                   std::to_string(count(LineEndForm::ReturnFeed)) + " CR LF, " +
                   std::to_string(count(LineEndForm::Feed)) + " LF alone, " +
                   std::to_string(count(LineEndForm::Return)) +
                   " CR alone); after LF alone a DOS terminal starts the next row where this one ended";
        });
    else if (count(LineEndForm::Feed) > 0)
        Report(findings, FindingKind::LineEnd, Severity::Note, {}, [] {
            return std::string(
                "every line ends with LF alone: a DOS terminal starts each row where the one before ended, as "
                "--view shows; boards that add the CR show it right, the others need CR LF");
        });
}
