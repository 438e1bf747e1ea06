// The ANSI console driver: the bulletin's colour rows drawn into the page,
// its colours kept apart from the page's attribute, its clears, moves and
// cursor memory, and hostile sequences consumed without a trace.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "console_private.h"
#include "example_fixture.h"

namespace {

const std::string kFrame = "\x1b[0;44;1;37m";      // AnsiAttr(1Fh)
const std::string kHighlight = "\x1b[0;44;1;33m";  // AnsiAttr(1Eh)
const std::string kText = "\x1b[0;44;37m";         // AnsiAttr(17h)
const std::string kVertical = "\xBA";
const std::string kLineEnd = "\r\n";

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

struct Driver {
    TextPage page;
    AnsiState ansi;
    void Feed(std::string_view bytes) { FeedAnsi(page, ansi, bytes); }
};

// The characters of a row's cells from..to as text.
std::string RowText(const TextPage& page, int row, int from, int to) {
    std::string text;
    for (int column = from; column <= to; ++column) text += static_cast<char>(CellAt(page, column, row).character);
    return text;
}

void ExpectAttributes(const TextPage& page, int row, int from, int to, ScreenAttribute attribute) {
    for (int column = from; column <= to; ++column)
        EXPECT_EQ(CellAt(page, column, row).attribute, attribute) << "column " << column << " row " << row;
}

TEST(ConsoleAnsi, TheExampleBulletinLandsWithItsCharactersAndColours) {
    Driver d;
    d.page.attribute = 0x4F;
    // The top border, the title, the separator, the body row and the SysOp row.
    const std::vector<std::string> rows = RowsOf(ExampleFile("BLTG"));
    for (std::size_t i = 0; i < 5; ++i) d.Feed(rows[i] + kLineEnd);

    // The top border clears the page in the frame colour first.
    EXPECT_EQ(CellAt(d.page, 2, 1), (Cell{0xC9, 0x1F}));
    EXPECT_EQ(CellAt(d.page, 13, 1), (Cell{0xCB, 0x1F}));
    EXPECT_EQ(CellAt(d.page, 79, 1), (Cell{0xBB, 0x1F}));
    ExpectAttributes(d.page, 1, 1, 80, 0x1F);
    ExpectAttributes(d.page, 25, 1, 80, 0x1F);

    EXPECT_EQ(RowText(d.page, 2, 1, 79), " \xBA" + std::string(kMaskedDate) + "\xBA" + Blanks(22) + "Test Board" +
                                             Blanks(24) + "\xBA" + std::string(kMaskedTime) + "\xBA");
    EXPECT_EQ(CellAt(d.page, 1, 2).attribute, 0x1F);  // the leading blank, before any attribute of its row
    ExpectAttributes(d.page, 2, 2, 2, 0x1F);
    ExpectAttributes(d.page, 2, 3, 12, 0x1E);
    ExpectAttributes(d.page, 2, 13, 13, 0x1F);
    ExpectAttributes(d.page, 2, 14, 69, 0x1E);
    ExpectAttributes(d.page, 2, 70, 70, 0x1F);
    ExpectAttributes(d.page, 2, 71, 78, 0x1E);
    ExpectAttributes(d.page, 2, 79, 79, 0x1F);

    EXPECT_EQ(RowText(d.page, 4, 1, 79), " \xBA Hello world" + Blanks(64) + "\xBA");
    ExpectAttributes(d.page, 4, 1, 2, 0x1F);
    ExpectAttributes(d.page, 4, 3, 78, 0x17);
    ExpectAttributes(d.page, 4, 79, 79, 0x1F);

    EXPECT_EQ(RowText(d.page, 5, 41, 55), "Jane Doe, SysOp");
    ExpectAttributes(d.page, 5, 3, 78, 0x17);
    EXPECT_EQ(d.ansi.attribute, 0x17);  // the SysOp row ends in the text colour
    EXPECT_EQ(d.page.column, 1);
    EXPECT_EQ(d.page.row, 6);

    // The driver's colours never touch the page's own attribute.
    EXPECT_EQ(d.page.attribute, 0x4F);
    ClearScreen(d.page);
    EXPECT_EQ(CellAt(d.page, 40, 12), (Cell{' ', 0x4F}));
}

TEST(ConsoleAnsi, PageWritesDoNotChangeTheDriversColour) {
    Driver d;
    d.Feed(kHighlight);
    d.page.attribute = 0x1F;
    WriteText(d.page, "page");
    d.Feed("x");
    EXPECT_EQ(CellAt(d.page, 1, 1), (Cell{'p', 0x1F}));
    EXPECT_EQ(CellAt(d.page, 5, 1), (Cell{'x', 0x1E}));
}

TEST(ConsoleAnsi, GraphicRenditions) {
    struct Case {
        const char* sequence;
        ScreenAttribute before;
        ScreenAttribute after;
    };
    const Case cases[] = {
        {"\x1b[0m", 0x9E, 0x07},         {"\x1b[m", 0x9E, 0x07},        {"\x1b[1m", 0x07, 0x0F},
        {"\x1b[5m", 0x07, 0x87},         {"\x1b[31m", 0x0F, 0x0C},      {"\x1b[42m", 0x07, 0x27},
        {"\x1b[0;44;1;37m", 0x00, 0x1F}, {"\x1b[0;44;37m", 0x00, 0x17}, {"\x1b[5;40;1;33m", 0x00, 0x8E},
        {"\x1b[0;40;1;37m", 0x1F, 0x0F}, {"\x1b[34;46m", 0x07, 0x31},   {"\x1b[7m", 0x1E, 0x69},
        {"\x1b[4;22;39m", 0x1E, 0x1E},   {"\x1b[?1m", 0x07, 0x07},      {"\x1b[1:2m", 0x07, 0x07},
    };
    for (const Case& c : cases) {
        Driver d;
        d.ansi.attribute = c.before;
        d.Feed(c.sequence);
        EXPECT_EQ(d.ansi.attribute, c.after) << c.sequence + 1;
        EXPECT_EQ(d.page.column, 1);
    }
}

TEST(ConsoleAnsi, ClearScreenAndLineUseTheDriversColour) {
    Driver d;
    d.page.attribute = 0x4F;
    d.Feed("\x1b[0;44;37m\x1b[5;5Habc\x1b[2J");
    EXPECT_EQ(CellAt(d.page, 6, 5), (Cell{' ', 0x17}));
    EXPECT_EQ(CellAt(d.page, 80, 25), (Cell{' ', 0x17}));
    EXPECT_EQ(d.page.column, 1);
    EXPECT_EQ(d.page.row, 1);

    d.Feed("\x1b[3;1Habcdef\x1b[3;3H\x1b[0;40;1;33m\x1b[K");
    EXPECT_EQ(RowText(d.page, 3, 1, 3), "ab ");
    EXPECT_EQ(CellAt(d.page, 2, 3).attribute, 0x17);
    ExpectAttributes(d.page, 3, 3, 80, 0x0E);
    EXPECT_EQ(d.page.column, 3);
    EXPECT_EQ(d.page.attribute, 0x4F);
}

// A drawn page of Erasures::Canvas keeps the cells no character was drawn
// in apart: the clear, the clear to the end of the line, the rows scrolled
// in and the page before any of them leave kCanvasCell; a drawn blank or NUL
// keeps its attribute. A page of blanks erases in the driver's colour.
TEST(ConsoleAnsi, ACanvasPageKeepsTheCellsNothingWasDrawnIn) {
    std::string bytes = "\x1b[5;5Hx\x1b[0;44;37m\x1b[2J a";
    bytes += std::string("\0", 1) + "\r\n\x1b[3Cb\x1b[K\r\n";
    for (int row = 3; row <= 30; ++row) bytes += "c\r\n";
    for (const Erasures erasures : {Erasures::Canvas, Erasures::Blanks}) {
        SCOPED_TRACE(erasures == Erasures::Canvas ? "canvas" : "blanks");
        const Cell erased = erasures == Erasures::Canvas ? kCanvasCell : Cell{' ', 0x17};
        DrawnPagePointer drawn = StartDrawnPage(erasures);
        std::vector<PageRow> rows = FeedDrawnPage(*drawn, bytes);
        for (const PageRow& row : RowsLeftOnPage(*drawn)) rows.push_back(row);
        ASSERT_EQ(rows.size(), 30u);
        EXPECT_EQ(rows[0][0], (Cell{' ', 0x17}));
        EXPECT_EQ(rows[0][1], (Cell{'a', 0x17}));
        EXPECT_EQ(rows[0][2], (Cell{0, 0x17}));
        EXPECT_EQ(rows[0][3], erased);
        EXPECT_EQ(rows[1][2], erased);  // passed over by the cursor
        EXPECT_EQ(rows[1][3], (Cell{'b', 0x17}));
        EXPECT_EQ(rows[1][4], erased);
        EXPECT_EQ(rows[29][0], (Cell{'c', 0x17}));  // scrolled in
        EXPECT_EQ(rows[29][1], erased);
    }
    // The page before anything is drawn.
    DrawnPagePointer drawn = StartDrawnPage(Erasures::Canvas);
    FeedDrawnPage(*drawn, "\x1b[2;2Hz");
    const std::vector<PageRow> rows = RowsLeftOnPage(*drawn);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], kCanvasCell);
    EXPECT_EQ(rows[1][0], kCanvasCell);
    EXPECT_EQ(rows[1][1], (Cell{'z', 0x07}));
}

TEST(ConsoleAnsi, CursorMovesArePlacedOnThePage) {
    // Each case starts at column 10, row 10: the sequence, then the column and the row it leads to.
    const std::tuple<const char*, int, int> cases[] = {
        {"\x1b[A", 10, 9},
        {"\x1b[3B", 10, 13},
        {"\x1b[C", 11, 10},
        {"\x1b[4D", 6, 10},
        {"\x1b[0A", 10, 9},
        {"\x1b[99A", 10, 1},
        {"\x1b[99B", 10, 25},
        {"\x1b[99C", 80, 10},
        {"\x1b[99D", 1, 10},
        {"\x1b[H", 1, 1},
        {"\x1b[5;20H", 20, 5},
        {"\x1b[7;3f", 3, 7},
        {"\x1b[;9H", 9, 1},
        {"\x1b[12H", 1, 12},
        {"\x1b[99;99H", 80, 25},
        {"\x1b[0;0H", 1, 1},
        {"\x1b[99999999999999999999;5H", 5, 25},
    };
    for (const auto& [sequence, column, row] : cases) {
        Driver d;
        MoveTo(d.page, 10, 10);
        d.Feed(sequence);
        EXPECT_EQ(d.page.column, column) << sequence + 1;
        EXPECT_EQ(d.page.row, row) << sequence + 1;
    }
}

TEST(ConsoleAnsi, SaveAndRestoreTheCursor) {
    Driver d;
    d.Feed("\x1b[4;30H\x1b[s\x1b[20;2Hxy\x1b[uz");
    EXPECT_EQ(CellAt(d.page, 30, 4).character, 'z');
    EXPECT_EQ(RowText(d.page, 20, 2, 3), "xy");
    EXPECT_EQ(d.page.column, 31);
}

TEST(ConsoleAnsi, ConsoleControls) {
    Driver d;
    d.Feed("\x1b[0;44;37mab\rc\n");  // CR to column 1; LF down in the same column
    EXPECT_EQ(RowText(d.page, 1, 1, 2), "cb");
    EXPECT_EQ(d.page.column, 2);
    EXPECT_EQ(d.page.row, 2);
    d.Feed("\b\bd\a");  // BS stops at column 1; BEL only rings
    EXPECT_EQ(CellAt(d.page, 1, 2).character, 'd');
    EXPECT_EQ(d.page.pendingBells, 1);
    d.Feed("\te");  // TAB: blanks in the driver's colour up to column 9
    ExpectAttributes(d.page, 2, 2, 8, 0x17);
    EXPECT_EQ(CellAt(d.page, 9, 2).character, 'e');
    d.Feed("\x1b[3;75H\tf");  // to column 81: the blanks wrap onto the next row
    EXPECT_EQ(CellAt(d.page, 1, 4).character, 'f');
    d.Feed("\x01\x7f\x9b\xff");  // every other byte is a character, C1 bytes included
    EXPECT_EQ(RowText(d.page, 4, 2, 5), "\x01\x7f\x9b\xff");
}

TEST(ConsoleAnsi, ColumnEightyWrapsAndRowTwentyFiveScrollsInTheDriversColour) {
    Driver d;
    d.Feed("\x1b[25;80H\x1b[0;41;37mZ");
    EXPECT_EQ(CellAt(d.page, 80, 24), (Cell{'Z', 0x47}));
    ExpectAttributes(d.page, 25, 1, 80, 0x47);
    EXPECT_EQ(d.page.column, 1);
    EXPECT_EQ(d.page.row, 25);
}

// Sequences the driver does not know, each between "A" and "B".
const char* const kHostile[] = {
    "\x1b]0;owned title\x07",      // OSC 0: window title, BEL-terminated
    "\x1b]2;owned title\x1b\\",    // OSC 2, ST-terminated
    "\x1b]52;c;cm0gLXJmIH4=\x07",  // OSC 52: clipboard write
    "\x1bP1$qm\x1b\\",             // DCS: request status string
    "\x1bP+q544e\x1b\\",           // DCS: termcap query
    "\x1b_application\x1b\\",      // APC
    "\x1b^privacy\x1b\\",          // PM
    "\x1bXstart of string\x1b\\",  // SOS
    "\x1b[6n",                     // device status report
    "\x1b[c",                      // device attributes
    "\x1b[>c",                     // secondary device attributes
    "\x1b[?1049h",                 // alternate screen
    "\x1b[?25l",                   // cursor off
    "\x1b[?1000h",                 // mouse reports
    "\x1b[2;3r",                   // scrolling region
    "\x1b[21t",                    // title report
    "\x1b[8;50;200t",              // window resize
    "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20m",
    "\x1b"
    "c",       // full reset
    "\x1b(0",  // line-drawing character set
    "\x1b#8",  // screen alignment test
    "\x1b"
    "7\x1b"
    "8",                 // DEC cursor save and restore
    "\x1b[31\x18",       // cancelled by CAN
    "\x1b]0;title\x1a",  // cancelled by SUB
};

TEST(ConsoleAnsi, HostileSequencesAreConsumedWithoutATrace) {
    for (const char* hostile : kHostile) {
        Driver d;
        d.Feed(std::string("A") + hostile + "B");
        EXPECT_EQ(RowText(d.page, 1, 1, 3), "AB ") << hostile + 1;
        EXPECT_EQ(d.page.column, 3) << hostile + 1;
        EXPECT_EQ(d.page.row, 1) << hostile + 1;
        EXPECT_EQ(d.ansi.attribute, 0x07) << hostile + 1;
        EXPECT_EQ(d.ansi.phase, AnsiPhase::Text) << hostile + 1;
        EXPECT_TRUE(d.page.cursorVisible);
    }
}

TEST(ConsoleAnsi, SequencesSplitAcrossWritesStillWork) {
    Driver d;
    const std::string bytes = "\x1b]0;title\x07" + kHighlight + "x\x1b[3;4Hy";
    for (const char b : bytes) d.Feed(std::string_view(&b, 1));
    EXPECT_EQ(CellAt(d.page, 1, 1), (Cell{'x', 0x1E}));
    EXPECT_EQ(CellAt(d.page, 4, 3), (Cell{'y', 0x1E}));
}

// The page, the cursor, the colours and the driver's state two drivers leave
// must be the same.
void ExpectSameDriver(const Driver& a, const Driver& b) {
    for (int row = 1; row <= kPageRows; ++row)
        for (int column = 1; column <= kPageColumns; ++column)
            ASSERT_EQ(CellAt(a.page, column, row), CellAt(b.page, column, row))
                << "column " << column << " row " << row;
    EXPECT_EQ(a.ansi.attribute, b.ansi.attribute);
    EXPECT_EQ(a.ansi.phase, b.ansi.phase);
    if (a.ansi.phase == AnsiPhase::Control) {  // the parameters count only inside a sequence
        EXPECT_EQ(a.ansi.parameters, b.ansi.parameters);
        EXPECT_EQ(a.ansi.parameterCount, b.ansi.parameterCount);
    }
    EXPECT_EQ(a.ansi.savedColumn, b.ansi.savedColumn);
    EXPECT_EQ(a.ansi.savedRow, b.ansi.savedRow);
    EXPECT_EQ(a.page.column, b.page.column);
    EXPECT_EQ(a.page.row, b.page.row);
    EXPECT_EQ(a.page.scrolls, b.page.scrolls);
    EXPECT_EQ(a.page.pendingBells, b.page.pendingBells);
}

// Fed a byte at a time, the driver takes no shortcut; the state machine
// stepped byte by byte is the one definition of what the driver does. A
// whole feed must leave what both leave.
void ExpectWholeDrawsAsBytewise(std::string_view stream) {
    Driver whole, bytewise, stepped, kept;
    whole.Feed(stream);
    for (const char b : stream) bytewise.Feed(std::string_view(&b, 1));
    std::vector<PageRow> steppedRows, keptRows;
    stepped.page.scrolledOff = &steppedRows;
    for (const char b : stream) StepAnsi<true>(stepped.page, stepped.ansi, static_cast<std::uint8_t>(b));
    kept.page.scrolledOff = &keptRows;  // every row kept: the whole feed drawn, none passed
    kept.Feed(stream);
    {
        SCOPED_TRACE("fed a byte at a time");
        ExpectSameDriver(whole, bytewise);
    }
    {
        SCOPED_TRACE("every row kept");
        ExpectSameDriver(kept, stepped);
        EXPECT_TRUE(keptRows == steppedRows) << "the rows that scrolled off";
    }
    SCOPED_TRACE("the state machine alone");
    ExpectSameDriver(whole, stepped);
}

// Fed a byte at a time, the driver never sees a whole sequence at once, so
// it takes the general path for everything; fed whole, the shortcuts for
// colour sequences (and the colours it remembers) must draw the same page.
TEST(ConsoleAnsi, WholeAndByteByByteFeedsDrawTheSamePage) {
    const std::string pieces[] = {kFrame,
                                  kText,
                                  kHighlight,
                                  "\x1b[1m",
                                  "\x1b[5;31m",
                                  "\x1b[m",
                                  "\x1b[;44m",
                                  "\x1b[0;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;34m",
                                  "\x1b[0;3",
                                  "\x1b[2A",
                                  "\x1b[K",
                                  "\x1b[7m",
                                  "\x1b[0;44;1;37;5m",
                                  "text ",
                                  kVertical,
                                  kLineEnd,
                                  "\t",
                                  "\r",
                                  "\n",
                                  "\x01\x1f",
                                  "\a",
                                  "\b",
                                  Blanks(30)};
    std::string stream;
    unsigned seed = 12345;
    for (int i = 0; i < 4000; ++i) {
        seed = seed * 1103515245 + 12345;
        stream += pieces[(seed >> 16) % std::size(pieces)];
    }
    ExpectWholeDrawsAsBytewise(stream);
}

// A bulletin's rows, each its text in the frame: 38 bytes around the text,
// four of them controls (three colours and the CR); and the offsets of
// their line feeds.
struct Rows {
    std::string bytes;
    std::vector<std::size_t> lineFeeds;
};
Rows BulletinRows(int count, const std::function<std::string(int)>& text) {
    Rows rows;
    for (int i = 0; i < count; ++i) {
        rows.bytes += " " + kFrame + kVertical + kText + text(i) + kFrame + kVertical + kLineEnd;
        rows.lineFeeds.push_back(rows.bytes.size() - 1);
    }
    return rows;
}

// Texts of 0-200 characters, many of them wrapping in the frame.
std::string MixedText(int i) { return std::string(static_cast<std::size_t>(i * 37 % 201), 'm'); }

// A large feed passes the rows that scroll off before its end without storing
// their cells; what it leaves must be what drawing every row leaves, whether
// enough rows scroll after the split (the bulletin's rows, narrow or wide,
// rows that wrap with tabs and drawn control glyphs, a clear among them) or
// not (the cursor going back up, too few rows, rows counted wider than they
// are), and whatever the cursor, colours, bells and saved cursor did before
// the split.
TEST(ConsoleAnsi, ALargeFeedLeavesThePageThatDrawingEveryRowLeaves) {
    std::string bulletinRows, wrappingRows, cursorGoesUp, clearAmongRows, rowsOfTwoColours, rowsEndingInTwoColours,
        rowsCountedWider;
    for (int i = 0; i < 300; ++i) {
        const std::string line = "line " + std::to_string(i) + Blanks(i % 70);
        bulletinRows += " " + kFrame + kVertical + kText + line + kFrame + kVertical + kLineEnd;
        // Rows of 79 cells, five in one colour and five in another that only
        // the 21st byte tells apart: taken for a row of the other kind, a row
        // of the longer colour would wrap.
        const std::string text = ("line " + std::to_string(i) + Blanks(77)).substr(0, 77);
        rowsOfTwoColours += " " + kFrame + kVertical + (i / 5 % 2 == 0 ? kText : kHighlight) + text + kLineEnd;
        // The same after the text, where the two kinds differ in the 21st
        // of the 27 or 29 bytes that follow it.
        rowsEndingInTwoColours +=
            " " + text + kFrame + kVertical + (i / 5 % 2 == 0 ? kText : kHighlight) + "ab" + kLineEnd;
        wrappingRows +=
            line + std::string(static_cast<std::size_t>(i % 170), 'w') + "\x01\t" + kLineEnd;  // a drawn C0 glyph
        cursorGoesUp += line + (i >= 260 ? "\x1b[3A\n" : kLineEnd);
        // Rows that write over themselves: counted as wrapping once, they draw
        // one row each, too few after the split.
        rowsCountedWider += std::string(70, 'x') + "\r" + std::string(70, 'y') + kLineEnd;
        clearAmongRows += line + (i == 150 ? "\x1b[2J" : "") + kLineEnd;
    }
    const std::string fewRows = "\x1b[2J" + Blanks(600) + std::string(40, '\n');
    // A bell, a saved cursor, a blinking colour and a cleared line before the
    // split, and a sequence still open across it (its line feeds act at once).
    const std::string stateBeforeSplit = bulletinRows + "\x1b[10;20H\x1b[s\a\x1b[0;5;41;33mblink\x1b[1;1H\x1b[K" +
                                         std::string(30, '\n') + "\x1b[u" + kLineEnd + "\x1b[7" +
                                         std::string(60, '\n') + "m";
    // After the cursor goes nine rows up, the 33 line feeds after it scroll the
    // page 24 times, one too few; after eight rows, 25 times, just enough.
    const std::string oneScrollTooFew = bulletinRows + "\x1b[9A" + std::string(33, '\n');
    const std::string justEnoughScrolls = bulletinRows + "\x1b[8A" + std::string(33, '\n');
    const std::string wideBulletinRows = BulletinRows(300, MixedText).bytes;
    for (const std::string& stream :
         {bulletinRows, wrappingRows, cursorGoesUp, fewRows, stateBeforeSplit, clearAmongRows, oneScrollTooFew,
          justEnoughScrolls, rowsOfTwoColours, rowsEndingInTwoColours, wideBulletinRows, rowsCountedWider}) {
        SCOPED_TRACE(stream.substr(0, 40));
        ExpectWholeDrawsAsBytewise(stream);
    }
}

// A large feed splits at the line feed from which on it draws 27 screen rows,
// counted from its end: each line feed is one, and a line adds one for each
// 80 cells it wraps over, its cells counted as its bytes less 16 for each
// byte up to 1Fh. The rows before it are passed
// (ALargeFeedLeavesThePageThatDrawingEveryRowLeaves holds the pass to drawing
// them); a feed with fewer such rows, or too few bytes before that line feed,
// is drawn whole. A bulletin's rows are counted no wider than they are, so
// that a page's worth of them scrolls after the split and the feed is not
// drawn twice.
TEST(ConsoleAnsi, ALargeFeedSplitsWhereTwentySevenScreenRowsFollow) {
    const Rows narrow = BulletinRows(300, [](int i) { return "line " + std::to_string(i); });
    // 186 characters: 160 counted cells, two wraps, three rows a line (the
    // frame's 189 cells wrap twice); 185: 159 counted, one wrap, two rows.
    const Rows wide = BulletinRows(300, [](int) { return std::string(186, 'w'); });
    const Rows wideByOne = BulletinRows(300, [](int) { return std::string(185, 'w'); });
    const Rows mixed = BulletinRows(300, MixedText);
    std::string plainWide;  // 200 characters and a CR: 185 counted cells, two wraps
    for (int i = 0; i < 30; ++i) plainWide += std::string(200, 'p') + kLineEnd;
    const std::string fewLineFeeds = std::string(2000, 'x') + std::string(26, '\n');
    struct Case {
        std::string feed;
        std::size_t split;
    };
    const Case cases[] = {
        {narrow.bytes, narrow.lineFeeds[300 - 27]},
        {wide.bytes, wide.lineFeeds[300 - 10]},
        {wideByOne.bytes, wideByOne.lineFeeds[300 - 14]},
        {plainWide, 21 * 202 - 1},  // the tenth line feed from the end
        {fewLineFeeds + "\n", 2000},
        {fewLineFeeds, 0},
        // The last line, with no line feed after it, wraps too: 160 cells.
        {std::string(2000, 'x') + std::string(25, '\n') + std::string(160, 'y'), 2000},
        {std::string(2000, 'x') + std::string(25, '\n') + std::string(159, 'y'), 0},
        // More controls than a lane of sixteen counts at once: no wrap.
        {std::string(600, 'x') + std::string(27, '\n') + std::string(4100, '\x01'), 600},
        {Blanks(512) + std::string(27, '\n'), 512},
        {Blanks(511) + std::string(27, '\n'), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feed.substr(c.feed.size() - 40));
        EXPECT_EQ(AnsiSplitPoint(c.feed), c.split) << c.feed.size() << " bytes";
        ExpectWholeDrawsAsBytewise(c.feed);
    }
    for (const Rows* rows : {&narrow, &wide, &wideByOne, &mixed}) {
        const std::size_t split = AnsiSplitPoint(rows->bytes);
        ASSERT_GT(split, 0U);
        Driver d;
        for (std::size_t at = 0; at < rows->bytes.size(); ++at) {
            if (at == split) d.page.scrolls = 0;
            StepAnsi<true>(d.page, d.ansi, static_cast<std::uint8_t>(rows->bytes[at]));
        }
        EXPECT_GE(d.page.scrolls, static_cast<std::uint64_t>(kPageRows)) << "after the split at " << split;
    }
}

// AnsiSplitPoint counts a line's controls sixteen bytes at a time; it must
// find the split point that the rule taken a byte at a time finds, whatever
// the lines' lengths and wherever their controls stand.
TEST(ConsoleAnsi, TheSplitPointIsTheOneTheRuleFindsByteByByte) {
    const char kinds[] = {'x', ' ', '\xBA', '\x1b', '\r', '\x01', '\x1f'};  // text, then controls
    unsigned seed = 2027;
    const auto next = [&seed](unsigned n) {
        seed = seed * 1103515245 + 12345;
        return (seed >> 16) % n;
    };
    for (int feed = 0; feed < 200; ++feed) {
        std::string bytes;
        const unsigned density = 1 + next(40);  // one control in so many bytes
        while (bytes.size() < 3000) {
            const std::size_t length = next(6) == 0 ? next(40) : next(330);
            for (std::size_t i = 0; i < length; ++i) bytes += next(density) == 0 ? kinds[3 + next(4)] : kinds[next(3)];
            bytes += '\n';
        }
        if (next(2) == 0) bytes.pop_back();  // ending in a line feed or not
        SCOPED_TRACE(feed);
        EXPECT_EQ(AnsiSplitPoint(bytes), AnsiSplitPointBytewise(bytes));
    }
}

TEST(ConsoleAnsi, AnUnterminatedStringEndsWithItsLine) {
    Driver d;
    d.Feed("\x1b]0;a title that never ends\r\nSeen\r\n");
    EXPECT_EQ(RowText(d.page, 2, 1, 4), "Seen");
    EXPECT_EQ(RowText(d.page, 1, 1, 4), "    ");
}

TEST(ConsoleAnsi, ABrokenSequenceDoesNotSwallowTheTextAfterIt) {
    Driver d;
    d.Feed("\x1b[1\xBAok");  // a code page 437 character inside the parameters
    EXPECT_EQ(RowText(d.page, 1, 1, 3), "\xBAok");
    d.Feed("\x1b\xCDz");
    EXPECT_EQ(RowText(d.page, 1, 4, 5), "\xCDz");
}

}  // namespace
