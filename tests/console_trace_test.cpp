// The driver followed a step at a time for the check of a display file: its
// cursor the one the driver leaves on a page of its own, each sequence's
// steps stopped where the check looks, and the sequences it honours the ones
// the driver acts on.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console_private.h"

namespace {

// A page and driver state that every honoured sequence changes: the cursor
// inside the page, another cursor saved, a colour neither reset nor bright, cells
// that a clear changes.
struct Driven {
    TextPage page;
    AnsiState ansi;
    Driven() {
        FillPage(page, 0x16);
        for (int row = 1; row <= kPageRows; ++row) MutableRow(page, row).fill(Cell{'x', 0x16});
        page.column = 10;
        page.row = 10;
        ansi.attribute = 0x16;
        ansi.savedColumn = 3;
        ansi.savedRow = 3;
    }
    void Step(std::string_view bytes) {
        for (const char byte : bytes) StepAnsi<true>(page, ansi, static_cast<std::uint8_t>(byte));
    }
    bool operator==(const Driven& other) const {
        return page.rows == other.page.rows && page.firstRow == other.page.firstRow &&
               page.column == other.page.column && page.row == other.page.row &&
               ansi.attribute == other.ansi.attribute && ansi.savedColumn == other.ansi.savedColumn &&
               ansi.savedRow == other.ansi.savedRow;
    }
};

TEST(ConsoleTrace, TheHonouredColourParametersAreThoseThatChangeAColour) {
    for (int parameter = 0; parameter <= AnsiState::kMaxParameterValue; ++parameter) {
        bool changes = false;
        for (int attribute = 0; attribute < 256 && !changes; ++attribute)
            changes = WithGraphicRendition(static_cast<ScreenAttribute>(attribute), parameter) != attribute;
        ASSERT_EQ(DosHonoursRendition(parameter), changes) << parameter;
    }
}

TEST(ConsoleTrace, TheHonouredControlSequencesAreThoseTheDriverActsOn) {
    for (int final = 0x40; final < 0x7F; ++final) {
        for (const std::string parameter : {"", "0", "1", "2", "6"}) {
            const Driven before;
            Driven after;
            after.Step("\x1b[" + parameter + static_cast<char>(final));
            const int first = parameter.empty() ? 0 : std::stoi(parameter);
            // A colour sequence changes the colour when its parameter is one the driver knows.
            const bool honoured = DosHonoursControl(static_cast<std::uint8_t>(final), first) &&
                                  (final != 'm' || DosHonoursRendition(first));
            EXPECT_EQ(honoured, !(after == before)) << "ESC[" << parameter << static_cast<char>(final);
        }
    }
}

struct SequenceCase {
    std::string bytes;
    SequenceStep step;
    SequenceForm form;
    std::size_t taken;
    std::uint8_t last;
};

TEST(ConsoleTrace, ASequenceStepStopsWhereItEndsOrSomethingActsInsideIt) {
    const std::vector<SequenceCase> cases = {
        {"\x1b[1;33mtext", SequenceStep::Ended, SequenceForm::Control, 7, 'm'},
        {"\x1b[1;3", SequenceStep::Open, SequenceForm::Control, 5, '\0'},
        {"\x1b[1\r\n;3m", SequenceStep::Control, SequenceForm::Control, 4, '\r'},
        {"\x1b[1\x18m", SequenceStep::Aborted, SequenceForm::Control, 4, 0x18},
        {"\x1b[1\xB0m", SequenceStep::Abandoned, SequenceForm::Control, 4, 0xB0},
        {"\x1b[1\x1b[m", SequenceStep::Restarted, SequenceForm::Control, 3, 0x1B},
        {"\x1b"
         "c",
         SequenceStep::Ended, SequenceForm::Escape, 2, 'c'},
        {"\x1b(B", SequenceStep::Ended, SequenceForm::Escape, 3, 'B'},
        {"\x1b]0;title\x07", SequenceStep::Ended, SequenceForm::String, 10, 0x07},
        {"\x1b]0;title\x1b\\", SequenceStep::Restarted, SequenceForm::String, 9, 0x1B},
        {"\x1b]0;title\r\n", SequenceStep::Control, SequenceForm::String, 10, '\r'},
        {"\x1b]0;ti\x04tle\x07", SequenceStep::Ended, SequenceForm::String, 11, 0x07},
    };
    for (const SequenceCase& c : cases) {
        const AnsiTracePointer trace = StartAnsiTrace();
        TracedSequence sequence;
        EXPECT_EQ(TraceSequence(*trace, c.bytes, sequence), c.taken) << c.bytes;
        EXPECT_EQ(sequence.step, c.step) << c.bytes;
        EXPECT_EQ(sequence.form, c.form) << c.bytes;
        if (c.step != SequenceStep::Open) {
            EXPECT_EQ(sequence.last, c.last) << c.bytes;
        }
    }
    // The parameters as the driver holds them; a string ended at CR leaves the driver in text.
    const AnsiTracePointer trace = StartAnsiTrace();
    TracedSequence sequence;
    TraceSequence(*trace, "\x1b[12;34;5H", sequence);
    EXPECT_EQ(sequence.parameterCount, 3);
    EXPECT_EQ(sequence.parameters[1], 34);
    EXPECT_EQ(sequence.cursor.row, 12u);
    EXPECT_EQ(sequence.cursor.column, 34);
}

// The bytes of a display file: text, line ends, colours, cursor moves and
// clears, tabs, controls inside sequences and strings.
std::string RandomDisplayBytes(std::mt19937& random) {
    const std::vector<std::string> parts = {
        "some text ", std::string(79, 'w'), std::string(80, 'x'), "\r\n",     "\n",      "\r",      "\t",
        "\b",         "\x1b[1;33m",         "\x1b[10;70H",        "\x1b[5C",  "\x1b[3A", "\x1b[2J", "\x1b[s",
        "\x1b[u",     "\x1b[1\r\n;2H",      "\x1b]0;t\r",         "\xB0\xB1",
    };
    std::string bytes;
    for (int i = static_cast<int>(random() % 200); i > 0; --i) bytes += parts[random() % parts.size()];
    return bytes;
}

TEST(ConsoleTrace, TheTracedCursorIsTheOneTheDriverLeavesOnAPageOfItsOwn) {
    std::mt19937 random(5);
    for (int round = 0; round < 300; ++round) {
        const std::string bytes = RandomDisplayBytes(random);
        TextPage page;
        AnsiState ansi;
        FeedAnsi(page, ansi, bytes);
        // The trace's steps: runs of text, controls, and sequences from each ESC.
        const AnsiTracePointer trace = StartAnsiTrace();
        TracedCursor cursor;
        TracedSequence sequence;
        bool inSequence = false;
        for (std::size_t at = 0; at < bytes.size();) {
            const auto byte = static_cast<std::uint8_t>(bytes[at]);
            if (inSequence || byte == kEscape) {
                at += TraceSequence(*trace, std::string_view(bytes).substr(at), sequence);
                cursor = sequence.cursor;
                inSequence = sequence.step == SequenceStep::Open ||
                             (sequence.step == SequenceStep::Control && sequence.form != SequenceForm::String);
            } else if (IsConsoleControl(byte)) {
                cursor = TraceControl(*trace, byte);
                ++at;
            } else {
                std::size_t end = at;
                while (end < bytes.size() && !IsConsoleControl(static_cast<std::uint8_t>(bytes[end]))) ++end;
                cursor = TraceText(*trace, std::string_view(bytes).substr(at, end - at));
                at = end;
            }
        }
        ASSERT_EQ(cursor.column, page.column) << "round " << round;
        ASSERT_EQ(cursor.row, page.scrolls + static_cast<std::uint64_t>(page.row)) << "round " << round;
    }
}

}  // namespace
