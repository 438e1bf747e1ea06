// The console: the DOS program's 80x25 colour text screen, keyboard, speaker
// and timer, on a Linux terminal. The page below is the screen the program
// draws on; the console device runs what is written to it through an ANSI
// driver onto the page; Present mirrors the page on the host terminal, which
// sees nothing else of what the program writes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

constexpr int kPageColumns = kScreenColumns;
constexpr int kPageRows = kScreenRows;
// A screen image: character and attribute per cell, row by row from the top left.
constexpr int kImageBytes = kPageColumns * kPageRows * 2;
using ScreenImage = std::array<std::uint8_t, kImageBytes>;

// Where the cell at (column, row), both 1-based, starts in a screen image:
// its character byte, then its attribute byte.
constexpr std::size_t ImageOffset(int column, int row) {
    return static_cast<std::size_t>(2 * (kPageColumns * (row - 1) + (column - 1)));
}

// The PC scan codes of the extended keys the keyboard knows; such a key
// reads as 0, then its scan code.
enum ScanCode : std::uint8_t {
    kScanF1 = 59,
    kScanF6 = 64,
    kScanHome = 71,
    kScanUp = 72,
    kScanPageUp = 73,
    kScanLeft = 75,
    kScanRight = 77,
    kScanEnd = 79,
    kScanDown = 80,
    kScanPageDown = 81,
    kScanInsert = 82,
    kScanDelete = 83,
    kScanF11 = 133,
    kScanF12 = 134,
};

struct Cell {
    std::uint8_t character = ' ';
    ScreenAttribute attribute = 0x07;

    friend bool operator==(const Cell& a, const Cell& b) = default;
};
static_assert(sizeof(Cell) == 2 && offsetof(Cell, character) == 0 && offsetof(Cell, attribute) == 1,
              "a cell is its character byte, then its attribute byte: the SSE2 paths of the page, its text form "
              "and the web page take cells as such pairs (StoreCells, EightCells)");

// A cell that shows as a blank, its background alone: a space, NUL or the
// hard space (255).
inline bool IsBlankCell(const Cell& cell) {
    return cell.character == ' ' || cell.character == 0 || cell.character == 0xFF;
}

using PageRow = std::array<Cell, kPageColumns>;

// A cell no character was drawn in, on a page that keeps them apart from
// blanks (TextPage::erasesToCanvas): NUL on black, which shows as a blank on
// black wherever a blank shows.
inline constexpr Cell kCanvasCell{0x00, 0x00};

// The colour text page. Positions are 1-based; the cursor always lies on the page.
// The rows are a ring, so that scrolling costs one row instead of the page:
// row r of the page is rows[(firstRow + r - 1) % kPageRows]. Read cells with CellAt.
struct TextPage {
    std::array<PageRow, kPageRows> rows{};
    int firstRow = 0;
    ScreenAttribute attribute = 0x07;  // the current attribute of writes and clears
    int column = 1;
    int row = 1;
    bool cursorVisible = true;
    int pendingBells = 0;       // BEL characters written and not yet sounded on the host
    std::uint64_t scrolls = 0;  // rows scrolled off the top so far
    // When set, every row that scrolls off the top is kept here, oldest first.
    std::vector<PageRow>* scrolledOff = nullptr;
    // An erasure (a clear, a clear to the end of the line, a row scrolled in)
    // leaves kCanvasCell instead of blanks in the attribute: a picture's
    // renderer draws nothing there, where the console shows the background.
    bool erasesToCanvas = false;
};

Cell CellAt(const TextPage& page, int column, int row);
// Every cell a blank in the current attribute; the cursor to column 1, row 1.
void ClearScreen(TextPage& page);
// Blanks in the current attribute from the cursor to column 80; the cursor stays.
void ClearToEndOfLine(TextPage& page);
// A position outside 1-80 x 1-25 is ignored.
void MoveTo(TextPage& page, int column, int row);
// Characters at the cursor in the current attribute, wrapping after column 80
// and scrolling at the bottom; CR, LF, BS and BEL act as on the PC console.
void WriteText(TextPage& page, std::string_view text);
// The text, then a line end (column 1 of the next row, scrolling at the bottom).
void WriteLine(TextPage& page, std::string_view text);
// The image copied into the page; the cursor and the current attribute do not change.
void CopyImage(TextPage& page, const ScreenImage& image);

// The console layer's own state: the ANSI driver, the host terminal as drawn,
// the keyboard. Only the console's files see inside it.
struct ConsoleState;
ConsoleState* NewConsoleState();
void DeleteConsoleState(ConsoleState* state);

// What the console cannot go on from: the keyboard ended while a key was
// awaited, a break (Ctrl-C) was typed, or the host terminal failed (name and
// operation say what failed, error is the error number).
enum class ConsoleStop { KeyboardEnded, Break, HostFailed };
struct ConsoleFailure {
    ConsoleStop stop = ConsoleStop::HostFailed;
    std::string_view name;
    std::string_view operation;
    int error = 0;
};

// What the program waits for when it reads the keyboard, set by the screens
// before they wait, so that the end of the keys can say what was awaited.
enum class AwaitedKey { AnyKey, Dollar, YesOrNo, TypedLine };

struct Console {
    TextPage page;
    AwaitedKey awaited = AwaitedKey::AnyKey;
    // Where the console hands a failure it cannot go on from: the run ends
    // there and never returns. Unset, the console gives the terminal back and
    // the process ends with status 1.
    void (*stop)(Console& console, const ConsoleFailure& failure) = nullptr;
    // How the timer waits; empty means a real blocking sleep. An unattended run
    // and the tests make it instant.
    std::function<void(int milliseconds)> sleep;
    int inFd = 0;   // the keyboard
    int outFd = 1;  // the host terminal
    std::unique_ptr<ConsoleState, void (*)(ConsoleState*)> state{NewConsoleState(), DeleteConsoleState};
};

// How a run uses the host: attended, the page is drawn when standard output
// is a terminal and the keys are read from standard input; unattended (a
// batch run), nothing is drawn and the keyboard is left alone.
enum class HostUse { Attended, Unattended };

// Takes the host terminal: keyboard in raw mode when standard input is a
// terminal and the run is attended, signal handlers that give the terminal back.
void StartConsole(Console& console, HostUse use = HostUse::Attended);
// Brings the host terminal up to date with the page now.
void Present(Console& console);
// The console device: bytes through the ANSI driver onto the page.
void WriteConsoleDevice(Console& console, std::string_view bytes);
// A blocking wait; the screen is current while it lasts.
void Delay(Console& console, int milliseconds);
// The next key, waiting for it; an extended key gives 0, then its scan code.
// When the keyboard can never deliver another key, and on Ctrl-C from the
// terminal (a break), the console stops (Console::stop).
std::uint8_t ReadKey(Console& console);
// Throws away the keys a person typed ahead at the terminal.
void DiscardWaitingKeys(Console& console);
// The longest line the DOS console's line input took.
constexpr std::size_t kMaxTypedLine = 126;
// A line of at most maximum characters typed at the cursor with echo, ended by Enter.
Str255 ReadLine(Console& console, std::size_t maximum = kMaxTypedLine);
// The speaker: one bell on the host terminal.
void SoundBell(Console& console);
// The cursor shape as set by the video BIOS; bit 5 of the start line hides it.
void SetCursorShape(Console& console, int startLine, int endLine);

// What the signal handlers do before the process ends (not when it stops: a
// suspended run keeps its files), set once by the run: cleanup first; then,
// once the terminal is given back, exitCode says the run's last word on
// standard error, if any, and gives the code the process ends with (without
// it, 128 + the signal). Both must be async-signal-safe.
void SetSignalCleanup(void (*cleanup)(), int (*exitCode)(int signal));
// What a signal handler does before the process ends, done now: the run's
// clean-up, then the terminal given back. Async-signal-safe, takes no memory
// and may be called from any thread, for an end that cannot go the usual
// way (memory has run out); before StartConsole there is nothing to do.
void GiveBackNow();
// The host terminal given back at the end of a run: the screen brought up to
// date, the cursor left below it, the keyboard's mode restored and the keys
// typed ahead thrown away. Nothing is drawn after it.
void ReleaseHost(Console& console);

// True when the page is drawn on a terminal (an attended run whose standard
// output is one).
bool DrawsOnHost(const Console& console);

// Viewing a file: its bytes, as they are read, through the console device
// onto a fresh page, as a BBS caller's DOS terminal draws them. The file
// comes in pieces from next (empty at its end), each valid until the next
// call. Before a row the host has not shown would scroll out of its view, the
// prompt waits on the last row the host shows for a key; q or Esc ends the
// viewing (Quit), and leaves that row empty with the cursor at its start.
// With an endPrompt, it waits at the end below the file's last row.
enum class ViewEnd { Finished, Quit };
using ViewPieces = std::function<std::string_view()>;
// A prompt of the paged view, in code page 437 characters as the page holds
// them: a lead, what it names and what more it says of that, then its keys.
// Where the row the host shows is too short for all of it, the end of the
// detail gives way first, then the start of the name, each to "..."; the
// lead and the keys are always shown whole.
struct ViewPrompt {
    std::string lead;  // "End of "
    std::string name;
    std::string detail;
    std::string keys;
};
ViewEnd ViewPaged(Console& console, const ViewPieces& next, const ViewPrompt& prompt,
                  const std::optional<ViewPrompt>& endPrompt = std::nullopt);
// Every row the bytes draw, those that scroll off included, top to bottom,
// handed to write in pieces as they scroll off: UTF-8 glyphs with colour
// sequences (SGR alone), one line each, trailing blanks dropped, the colours
// reset at the end of each row.
using RowsOut = std::function<void(std::string_view)>;
void WriteDrawnRows(const ViewPieces& next, const RowsOut& write);

// The ANSI driver on a page of its own, with no host, as --view's text form
// draws a file: every row that scrolls off is kept until the next feed.
// What its erasures leave: blanks in the attribute, as the console shows
// them, or the cells of a picture that nothing was drawn in (kCanvasCell),
// as the web copy's page shows them.
enum class Erasures : std::uint8_t { Blanks, Canvas };
struct DrawnPage;
struct DrawnPageDeleter {
    void operator()(DrawnPage* page) const;
};
using DrawnPagePointer = std::unique_ptr<DrawnPage, DrawnPageDeleter>;
DrawnPagePointer StartDrawnPage(Erasures erasures = Erasures::Blanks);
// The bytes through the driver; the rows they scrolled off, oldest first,
// valid until the next feed.
const std::vector<PageRow>& FeedDrawnPage(DrawnPage& page, std::string_view bytes);
// The bytes through the driver a few rows' worth at a time, each row that
// scrolls off handed to take (as a const PageRow&) while it is in the cache.
inline constexpr std::size_t kDrawnPieceBytes = 4096;  // about 35 rows of a bulletin
template <class RowTaker>
void FeedDrawnPageRows(DrawnPage& page, std::string_view bytes, RowTaker&& take) {
    for (std::size_t at = 0; at < bytes.size(); at += kDrawnPieceBytes)
        for (const PageRow& row : FeedDrawnPage(page, bytes.substr(at, kDrawnPieceBytes))) take(row);
}
// The rows left on the page, from its top to the last one that is not blank
// (on a page of Erasures::Canvas, the last one with a cell drawn in).
std::vector<PageRow> RowsLeftOnPage(const DrawnPage& page);

// The controls the DOS console acts on in text; every other byte is drawn.
inline constexpr std::array<bool, 256> kConsoleControls = [] {
    std::array<bool, 256> controls{};
    for (const std::uint8_t byte : {kBell, kBackspace, kTab, kLineFeed, kReturn, kEscape}) controls[byte] = true;
    return controls;
}();
inline bool IsConsoleControl(std::uint8_t byte) { return kConsoleControls[byte]; }

// The most parameters a control sequence of the DOS driver holds; one more
// makes the sequence not the driver's.
inline constexpr int kAnsiMaxParameters = 16;

// The ANSI driver followed through a file a step at a time, for a check of
// what a caller's DOS terminal draws of it: the cursor as the driver moves
// it and how each escape sequence ends. The steps are the driver's own, so
// that rows and columns are the ones --view shows; no cell is kept.
struct AnsiTrace;
struct AnsiTraceDeleter {
    void operator()(AnsiTrace* trace) const;
};
using AnsiTracePointer = std::unique_ptr<AnsiTrace, AnsiTraceDeleter>;
AnsiTracePointer StartAnsiTrace();

// The cursor: its column, and its row counted from the top of the first
// screen (the rows scrolled off the top and the page's row).
struct TracedCursor {
    int column = 1;
    std::uint64_t row = 1;
};
// Characters drawn in text, none of them a console control.
TracedCursor TraceText(AnsiTrace& trace, std::string_view characters);
// A console control other than ESC, acted on in text.
TracedCursor TraceControl(AnsiTrace& trace, std::uint8_t control);

// What follows ESC: a control sequence (ESC [), a string (ESC ], P, _, ^ or
// X) or any other escape sequence (intermediate bytes and a final byte).
enum class SequenceForm : std::uint8_t { Escape, Control, String };
// Where a step through a sequence stopped, after the byte that made it stop.
enum class SequenceStep : std::uint8_t {
    Open,       // the bytes ended inside the sequence
    Ended,      // by its final byte; a string by BEL (by ESC it is Restarted)
    Control,    // a C0 control acted on at once: the sequence goes on, a string's CR or LF ends it
    Aborted,    // by CAN or SUB
    Abandoned,  // by a byte from 7Fh up, drawn as text
    Restarted,  // by an ESC, not taken: a new sequence starts at it
};
struct TracedSequence {
    SequenceStep step = SequenceStep::Open;
    SequenceForm form = SequenceForm::Escape;
    std::uint8_t introducer = 0;  // the byte after ESC; 0 while there is none
    std::uint8_t last = 0;        // the byte that made the step stop
    bool foreign = false;         // a private marker, sub-parameter, intermediate or too many parameters
    int parameterCount = 0;
    std::array<int, kAnsiMaxParameters> parameters{};
    TracedCursor cursor;  // after the step
};
// The bytes of an escape sequence through the driver, from its ESC when the
// driver is in text, or on from where the last step left it, up to the first
// byte that makes a step stop (TracedSequence::step); returns the bytes
// taken. Restarted leaves the driver in text, before the ESC it did not take.
std::size_t TraceSequence(AnsiTrace& trace, std::string_view bytes, TracedSequence& sequence);

// Whether the driver acts on a finished control sequence of its own (not
// foreign) as the DOS driver did: a colour sequence (whose parameters each
// have their say, DosHonoursRendition), ESC [ 2 J, ESC [ K, the cursor's
// moves, its placing, saving and restoring. Every other final byte, and J
// and K with another first parameter, are read and ignored.
bool DosHonoursControl(std::uint8_t final, int firstParameter);
// Whether the driver does something with a colour parameter.
bool DosHonoursRendition(int parameter);
