// The console layer's own parts, shared by its files and used by its tests:
// the page in a given attribute, the ANSI driver, the renderer, the keyboard
// and the host terminal's state.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "text/simd.h"

// Where row r of the page stands in the ring: firstRow + r - 1 wrapped once,
// both being less than the page's rows (a subtraction, not a division: the
// rows are looked up for every run of text).
inline std::size_t RingIndex(const TextPage& page, int row) {
    const int index = page.firstRow + row - 1;
    return static_cast<std::size_t>(index < kPageRows ? index : index - kPageRows);
}

inline PageRow& MutableRow(TextPage& page, int row) { return page.rows[RingIndex(page, row)]; }

// Characters into consecutive cells, all in one attribute. Text is most of
// what the page takes, so sixteen cells at a time where the processor can
// (PLACARDSMITH_SSE2); inline, as the driver stores most runs of text itself
// (AnsiDraw). The cell-by-cell loop at its end is the rule; the console's
// page and driver tests run in both builds.
// Gain of the sixteens (as measured at the top of ansi_fast.cpp): 0.70 the
// time on a kept R, 0.90 on the preview of M.
inline void StoreCells(Cell* cell, std::string_view characters, ScreenAttribute attribute) {
    std::size_t i = 0;
#if PLACARDSMITH_SSE2
    const __m128i attributes = _mm_set1_epi8(static_cast<char>(attribute));
    for (; i + 16 <= characters.size(); i += 16) {
        const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(characters.data() + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + i), _mm_unpacklo_epi8(text, attributes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + i + 8), _mm_unpackhi_epi8(text, attributes));
    }
    // The last eight or fewer at once, as the eight that end the run: those
    // before them are stored again with the same cells. A shorter run goes
    // one by one.
    const auto storeEight = [&](std::size_t at) {
        const __m128i text = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(characters.data() + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + at), _mm_unpacklo_epi8(text, attributes));
    };
    if (i + 8 <= characters.size()) {
        storeEight(i);
        i += 8;
    }
    if (i < characters.size() && characters.size() >= 8) {
        storeEight(characters.size() - 8);
        i = characters.size();
    }
#endif
    for (; i < characters.size(); ++i) cell[i] = Cell{static_cast<std::uint8_t>(characters[i]), attribute};
}

// The page operations in a given attribute (the ANSI driver draws in its own).
// A character at the cursor; the cursor advances, wrapping after column 80 and
// scrolling when that was row 25.
void PutCharacter(TextPage& page, std::uint8_t c, ScreenAttribute attribute);
// PutCharacter for each of them, a row at a time.
void PutCharacters(TextPage& page, std::string_view characters, ScreenAttribute attribute);
// The cursor one row down in its column; at row 25 the page scrolls up and the
// new bottom row is blank in the attribute.
void LineFeed(TextPage& page, ScreenAttribute attribute);
// The cursor moved and the page scrolled as PutCharacters and LineFeed move
// and scroll them, with no cell stored: for rows that scroll off unseen. The
// page may not keep its scrolled-off rows. Inline: the pass takes them for
// every run and row.
inline void PassLineFeed(TextPage& page) {
    if (page.row < kPageRows) {
        ++page.row;
        return;
    }
    ++page.scrolls;
    page.firstRow = page.firstRow == kPageRows - 1 ? 0 : page.firstRow + 1;
}
inline void PassLineFeeds(TextPage& page, std::uint64_t count) {
    const std::uint64_t down = std::min<std::uint64_t>(count, static_cast<std::uint64_t>(kPageRows - page.row));
    page.row += static_cast<int>(down);
    const std::uint64_t scrolled = count - down;
    page.scrolls += scrolled;
    page.firstRow = static_cast<int>((static_cast<std::uint64_t>(page.firstRow) + scrolled) % kPageRows);
}
inline void PassCharacters(TextPage& page, std::size_t count) {
    const std::size_t end = static_cast<std::size_t>(page.column - 1) + count;
    if (end < kPageColumns) {  // the common case: the characters end on the row
        page.column = static_cast<int>(end) + 1;
        return;
    }
    page.column = static_cast<int>(end % kPageColumns) + 1;
    PassLineFeeds(page, end / kPageColumns);
}
void FillPage(TextPage& page, ScreenAttribute attribute);
void FillToEndOfLine(TextPage& page, ScreenAttribute attribute);
// One cell replaced; the cursor does not move. Positions off the page are ignored.
void SetCell(TextPage& page, int column, int row, Cell cell);
// Row 1 to kPageRows of the page.
const PageRow& RowAt(const TextPage& page, int row);

// Light grey on black: a cell's colour on a page that nothing has coloured.
constexpr ScreenAttribute kDefaultAttribute = 0x07;

// The ANSI console driver. Its state machine (ansi.cpp, StepAnsi) is the one
// definition of what the console does with each byte; the fast paths
// (ansi_fast.cpp) take a feed in larger steps and must leave the page and the
// driver's state that stepping its bytes one by one leaves.
enum class AnsiPhase : std::uint8_t {
    Text,          // characters are drawn
    Escape,        // after ESC
    Intermediate,  // ESC and intermediate bytes, awaiting the final byte
    Control,       // ESC [ and its parameters, awaiting the final byte
    String,        // the body of an OSC, DCS, APC, PM or SOS string, discarded
};

// The colour sequences that start with a reset set the same colour wherever
// they stand, and a bulletin repeats a few of them on every row: the driver
// keeps the last ones it met, up to 16 bytes long, with their colour.
constexpr std::size_t kKnownColorBytes = 16;
struct KnownColor {
    std::array<char, kKnownColorBytes> bytes{};  // the sequence, padded with zeros
    // One bit for each byte past the sequence, which a comparison ignores. An
    // empty entry ignores none: a sequence, which starts with ESC, never
    // matches its zeros.
    std::uint16_t ignored = 0;
    std::size_t length = 0;
    ScreenAttribute attribute = 0;
};

// The ANSI console driver's own state: its colour is apart from the page's
// current attribute; only the cursor is shared.
struct AnsiState {
    // More parameters than the DOS driver kept make a sequence not the driver's.
    static constexpr int kMaxParameters = kAnsiMaxParameters;
    // A parameter is held at this value: the DOS driver's four digits.
    static constexpr int kMaxParameterValue = 9999;

    ScreenAttribute attribute = 0x07;
    AnsiPhase phase = AnsiPhase::Text;
    std::array<int, kMaxParameters> parameters{};
    int parameterCount = 0;
    bool foreign = false;  // a private marker, sub-parameter or intermediate: not the driver's
    int savedColumn = 1;
    int savedRow = 1;
    std::array<KnownColor, 4> knownColors{};  // kept by the fast paths alone
    std::size_t nextKnownColor = 0;
};

// The DOS console's tab stops, every eight columns: the driver's own fact,
// apart from text.h's kTabWidth (the stops of a text file's tabs where the
// reader expands them). A tab the reader keeps reaches the console device in
// the colour rows, and the console places it as the DOS driver did, whatever
// the reader's stops.
constexpr int kConsoleTabWidth = 8;

// Interprets bytes written to the console device into the page.
void FeedAnsi(TextPage& page, AnsiState& ansi, std::string_view bytes);

// One byte through the driver's state machine. kStores false: the cursor,
// the colours, the scrolls and the bells kept and no cell stored, for rows
// that scroll off before the feed ends.
template <bool kStores>
void StepAnsi(TextPage& page, AnsiState& ansi, std::uint8_t byte);

// The page's operations as the driver makes them, with the cells stored or
// passed (kStores false).
// A run that ends before the end of the cursor's row, most runs of a
// bulletin, is stored here as PutCharacters stores it; the others go to it.
template <bool kStores>
[[gnu::always_inline]] inline void AnsiDraw(TextPage& page, std::string_view characters, ScreenAttribute attribute) {
    if constexpr (kStores) {
        if (characters.size() == 1 && page.column < kPageColumns) {  // a frame's glyph, most often
            MutableRow(page, page.row)[static_cast<std::size_t>(page.column - 1)] =
                Cell{static_cast<std::uint8_t>(characters[0]), attribute};
            ++page.column;
        } else if (characters.size() < static_cast<std::size_t>(kPageColumns - page.column + 1)) {
            StoreCells(MutableRow(page, page.row).data() + (page.column - 1), characters, attribute);
            page.column += static_cast<int>(characters.size());
        } else {
            PutCharacters(page, characters, attribute);
        }
    } else {
        PassCharacters(page, characters.size());
    }
}
template <bool kStores>
void AnsiLineFeed(TextPage& page, ScreenAttribute attribute) {
    if constexpr (kStores) LineFeed(page, attribute);
    else PassLineFeed(page);
}

// The colour sequence (ESC [, digits and semicolons, m) that starts bytes,
// bytes[0] being ESC, taken as the driver's fast paths take it (a colour met
// before, or the sequence read in one pass): the driver's colour set, and
// its length; 0, and the colour unchanged, when bytes do not start with one
// that lies whole in them, or with one of more parameters than the driver
// keeps.
std::size_t TakeAnsiColor(AnsiState& ansi, std::string_view bytes);
// The attribute after one parameter of a colour sequence (ESC [ ... m).
ScreenAttribute WithGraphicRendition(ScreenAttribute attribute, int parameter);
// A parameter byte (30h-3Fh) of a control sequence added to the state.
void AddParameterByte(AnsiState& ansi, std::uint8_t byte);

// Where FeedAnsi splits a feed into the bytes it passes without their cells
// (the rows that scroll off before the feed ends) and those it draws: at the
// line feed from which on the feed draws kAnsiRowsAfterSplit screen rows,
// counted from the end: each line feed is one, and each line between them
// (and the one after the last) adds one for each 80 cells it wraps over, its
// cells counted as its bytes less kKnownColorBytes for each byte up to 1Fh
// among them (a colour sequence or a CR draws none). A line counted wider
// than it is only makes the feed drawn again in full. 0, no split, when the
// feed has fewer such rows or fewer than kAnsiLeastPassedBytes before that
// line feed.
constexpr std::size_t kAnsiRowsAfterSplit = kPageRows + 2;
constexpr std::size_t kAnsiLeastPassedBytes = 512;
std::size_t AnsiSplitPoint(std::string_view bytes);
// The same split point found a byte at a time from the end: the plain rule
// that AnsiSplitPoint, which counts a line's controls sixteen bytes at once,
// must equal.
std::size_t AnsiSplitPointBytewise(std::string_view bytes);

// What the host terminal shows, as far as the renderer has drawn it.
struct HostFrame {
    std::array<Cell, kPageColumns * kPageRows> cells{};  // row by row
    bool valid = false;                                  // false: the next frame clears the host and draws every cell
    int columns = kPageColumns;                          // the host terminal's size
    int rows = kPageRows;
    // The page cell shown at the host's top left, less one: a host smaller
    // than the page shows the part of it that holds the cursor.
    int viewLeft = 0;
    int viewTop = 0;
    int cursorColumn = 0;  // where the host's cursor stands; 0 when not known
    int cursorRow = 0;
    bool cursorVisible = false;
    bool attributeKnown = false;
    ScreenAttribute attribute = 0;  // the colours in force on the host
};

inline bool IsBlankRow(const PageRow& row) { return std::all_of(row.begin(), row.end(), IsBlankCell); }
// The page rows the host shows: all 25, or as many as it has (less the
// notice's row below 80x24).
int ViewRows(const HostFrame& shown);
// The page columns the host shows: all 80, or as many as it has.
int ViewColumns(const HostFrame& shown);
// The prompt's text as it fits in width columns (see ViewPrompt); longer
// only when the lead and the keys alone are.
std::string FittedPrompt(const ViewPrompt& prompt, std::size_t width);
// The page rows above those the host shows while the cursor is on cursorRow:
// none while the cursor is on the page's top rows, else as few as hold it.
int ViewTop(const HostFrame& shown, int cursorRow);
// The text form by its rule, for the tests of WriteDrawnRows: every row
// drawn by the driver, and made into text from its cells.
void WriteDrawnRowsCellByCell(const ViewPieces& next, const RowsOut& write);
// The host's colour sequence for an attribute: reset, then blink, brightness,
// background and foreground.
std::string ColorSequence(ScreenAttribute attribute);
// The bytes that bring the host from shown to the page; shown becomes what the
// host then shows.
std::string RenderFrame(HostFrame& shown, const TextPage& page);

// The keyboard: bytes read ahead from standard input and the keys made of them.
struct Keyboard {
    bool isTerminal = false;         // terminal input: escape sequences become extended keys
    bool ended = false;              // standard input reached its end or failed
    std::string bytes;               // read, not yet made into keys
    std::string keys;                // made, not yet delivered
    std::int64_t lastArrival = 0;    // monotonic nanoseconds of the last read
    bool lineEndedByReturn = false;  // a script's line ended at CR: an LF right after it is its end too
};

struct ConsoleState {
    AnsiState ansi;
    HostFrame host;
    Keyboard keyboard;
    bool outputFailed = false;  // once a write to outFd failed nothing more is drawn
    // False when standard output is no terminal or the run is unattended:
    // the page is kept, never drawn.
    bool drawing = true;
    std::int64_t lastPresent = 0;  // monotonic nanoseconds of the last frame
};

// Monotonic clock in nanoseconds.
std::int64_t MonotonicNow();
// Applies what the signal handlers noted: a resized terminal is measured
// again, a resumed one taken back; either is redrawn in full.
void TakeHostEvents(Console& console);
// The keyboard mode given back to the host, the keys still waiting discarded.
void GiveBackTerminal();
// Hands the failure to the run (Console::stop), which ends it; never returns.
[[noreturn]] void StopConsole(Console& console, const ConsoleFailure& failure);
// Where the host's cursor is left at the end: column 1 of the host row below
// the page's cursor as the view shows it, at most row 25 and the host's last row.
int LeaveRow(const Console& console);
// Tells the signal handlers where to leave the cursor when they end the run.
void NoteLeaveRow(int row);
// The cursor to column 1 of row, shown, the colours reset.
std::string LeaveSequence(int row);
// The next key as ReadKey gives it, for the line editor: unlike ReadKey it
// keeps the note that a Return ended the last line, so that the LF of a CR LF
// typed by a script can be skipped.
std::uint8_t NextKey(Console& console);
