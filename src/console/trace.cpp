// The driver followed a step at a time, for the check of a display file: the
// state machine (StepAnsi) and the page's passing moves, with no cell kept,
// stopped wherever a sequence does something the check looks at.
#include "console_private.h"

struct AnsiTrace {
    TextPage page;
    AnsiState ansi;
};

void AnsiTraceDeleter::operator()(AnsiTrace* trace) const { delete trace; }

AnsiTracePointer StartAnsiTrace() { return AnsiTracePointer(new AnsiTrace()); }

namespace {

TracedCursor CursorOf(const AnsiTrace& trace) {
    return {trace.page.column, trace.page.scrolls + static_cast<std::uint64_t>(trace.page.row)};
}

bool InSequence(const AnsiState& ansi) { return ansi.phase != AnsiPhase::Text; }

// The form a sequence has once the byte after its ESC has been taken.
SequenceForm FormOf(std::uint8_t introducer) {
    if (introducer == '[') return SequenceForm::Control;
    if (introducer == ']' || introducer == 'P' || introducer == '_' || introducer == '^' || introducer == 'X')
        return SequenceForm::String;
    return SequenceForm::Escape;
}

// Why the byte just stepped, taken in phase before, stopped the step; Open
// when the sequence simply goes on.
SequenceStep StepAfter(AnsiPhase before, const AnsiState& ansi, std::uint8_t byte) {
    if (ansi.phase == AnsiPhase::Text) {
        if (byte == kCancel || byte == kCtrlZ) return SequenceStep::Aborted;
        if (byte >= kDelete) return SequenceStep::Abandoned;
        if (before == AnsiPhase::String && (byte == kReturn || byte == kLineFeed)) return SequenceStep::Control;
        return SequenceStep::Ended;
    }
    // Acted on inside the sequence, which goes on; a string swallows the
    // controls that do not end it.
    if (byte < 0x20 && before != AnsiPhase::String) return SequenceStep::Control;
    return SequenceStep::Open;
}

}  // namespace

TracedCursor TraceText(AnsiTrace& trace, std::string_view characters) {
    AnsiDraw<false>(trace.page, characters, trace.ansi.attribute);
    return CursorOf(trace);
}

TracedCursor TraceControl(AnsiTrace& trace, std::uint8_t control) {
    StepAnsi<false>(trace.page, trace.ansi, control);
    return CursorOf(trace);
}

std::size_t TraceSequence(AnsiTrace& trace, std::string_view bytes, TracedSequence& sequence) {
    AnsiState& ansi = trace.ansi;
    std::size_t taken = 0;
    if (!InSequence(ansi) && !bytes.empty()) {  // its ESC
        StepAnsi<false>(trace.page, ansi, static_cast<std::uint8_t>(bytes[taken++]));
        sequence = TracedSequence{};
    }
    sequence.step = SequenceStep::Open;
    while (taken < bytes.size()) {
        const std::uint8_t byte = static_cast<std::uint8_t>(bytes[taken]);
        if (byte == kEscape) {
            // The ESC begins the next sequence, as stepping it from text would.
            ansi.phase = AnsiPhase::Text;
            sequence.step = SequenceStep::Restarted;
            sequence.last = byte;
            break;
        }
        const AnsiPhase before = ansi.phase;
        StepAnsi<false>(trace.page, ansi, byte);
        ++taken;
        if (before == AnsiPhase::Escape && byte >= 0x20 && byte < kDelete) {
            sequence.introducer = byte;
            sequence.form = FormOf(byte);
        }
        sequence.step = StepAfter(before, ansi, byte);
        if (sequence.step != SequenceStep::Open) {
            sequence.last = byte;
            break;
        }
    }
    if (sequence.form == SequenceForm::Control) {  // only a control sequence has parameters
        sequence.foreign = ansi.foreign;
        sequence.parameterCount = ansi.parameterCount;
        sequence.parameters = ansi.parameters;
    }
    sequence.cursor = CursorOf(trace);
    return taken;
}
