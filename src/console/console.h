// The console: an 80x25 PC colour text page with its current attribute and
// cursor, the ANSI console driver that interprets what is written to the
// console device, a renderer that mirrors the page on the host terminal, the
// keyboard, the speaker and the timer.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "text/text.h"

constexpr int kPageColumns = 80;
constexpr int kPageRows = 25;
constexpr int kImageBytes = kPageColumns * kPageRows * 2;
using ScreenImage = std::array<std::uint8_t, kImageBytes>;

struct Cell {
    std::uint8_t character = ' ';
    ScreenAttribute attribute = 0x07;

    friend bool operator==(const Cell& a, const Cell& b) = default;
};

using PageRow = std::array<Cell, kPageColumns>;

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
    int pendingBells = 0;  // BEL characters written and not yet sounded on the host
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
// The 4000-byte image, character and attribute per cell, row by row; the
// cursor and the current attribute do not change.
void CopyImage(TextPage& page, const ScreenImage& image);

enum class AnsiPhase : std::uint8_t {
    Text,          // characters are drawn
    Escape,        // after ESC
    Intermediate,  // ESC and intermediate bytes, awaiting the final byte
    Control,       // ESC [ and its parameters, awaiting the final byte
    String,        // the body of an OSC, DCS, APC, PM or SOS string, discarded
};

// The ANSI console driver's own state: its colour is apart from the page's
// current attribute; only the cursor is shared.
struct AnsiState {
    static constexpr int kMaxParameters = 16;

    ScreenAttribute attribute = 0x07;
    AnsiPhase phase = AnsiPhase::Text;
    std::array<int, kMaxParameters> parameters{};
    int parameterCount = 0;
    bool foreign = false;  // a private marker, sub-parameter or intermediate: not the driver's
    int savedColumn = 1;
    int savedRow = 1;
    // Colour sequences that start with a reset set the same colour wherever
    // they stand, and a bulletin repeats a few of them on every row: the last
    // ones met are kept as 16 bytes (padded with zeros) with their colour.
    struct KnownColor {
        std::array<std::uint64_t, 2> bytes{};
        std::array<std::uint64_t, 2> mask{};
        std::size_t length = 0;
        ScreenAttribute attribute = 0;
    };
    std::array<KnownColor, 4> knownColors{};
    std::size_t nextKnownColor = 0;
};

// Interprets bytes written to the console device into the page.
void FeedAnsi(TextPage& page, AnsiState& ansi, std::string_view bytes);

// What the host terminal shows, as far as the renderer has drawn it.
struct HostFrame {
    std::array<Cell, kPageColumns * kPageRows> cells{};  // row by row
    bool valid = false;  // false: the next frame clears the host and draws every cell
    int columns = kPageColumns;  // the host terminal's size; the page is clipped to it
    int rows = kPageRows;
    int cursorColumn = 0;  // where the host's cursor stands; 0 when not known
    int cursorRow = 0;
    bool cursorVisible = false;
    bool attributeKnown = false;
    ScreenAttribute attribute = 0;  // the colours in force on the host
};

// The bytes that bring the host from shown to the page; shown becomes what the
// host then shows.
std::string RenderFrame(HostFrame& shown, const TextPage& page);

// The keyboard: bytes read ahead from standard input and the keys made of them.
struct Keyboard {
    bool isTerminal = false;  // terminal input: escape sequences become extended keys
    bool ended = false;  // standard input reached its end or failed
    std::string bytes;  // read, not yet made into keys
    std::string keys;  // made, not yet delivered
    std::int64_t lastArrival = 0;  // monotonic nanoseconds of the last read
    bool lineEndedByReturn = false;  // a script's line ended at CR: an LF right after it is its end too
};

struct Console {
    TextPage page;
    AnsiState ansi;
    // How the timer waits; empty means a real blocking sleep. Tests make it instant.
    std::function<void(int milliseconds)> sleep;
    // Host terminal and keyboard state belongs to the console layer.
    int inFd = 0;
    int outFd = 1;
    HostFrame host;
    Keyboard keyboard;
    bool outputFailed = false;  // once a write to outFd failed nothing more is drawn
    std::int64_t lastPresent = 0;  // monotonic nanoseconds of the last frame
};

// Takes the host terminal: keyboard in raw mode when standard input is a
// terminal, signal handlers that give the terminal back.
void StartConsole(Console& console);
// Brings the host terminal up to date with the page now.
void Present(Console& console);
// The console device: bytes through the ANSI driver onto the page.
void WriteConsoleDevice(Console& console, std::string_view bytes);
// A blocking wait; the screen is current while it lasts.
void Delay(Console& console, int milliseconds);
// Whether a key can be read, without waiting.
bool KeyPressed(Console& console);
// The next key, waiting for it; an extended key gives 0, then its scan code.
// When the keyboard can never deliver another key the run ends (exit 254).
std::uint8_t ReadKey(Console& console);
// Throws away the keys a person typed ahead at the terminal.
void DiscardWaitingKeys(Console& console);
// A line of at most maximum characters typed at the cursor with echo, ended by Enter.
Str255 ReadLine(Console& console, std::size_t maximum = 126);
// The speaker: one bell on the host terminal.
void SoundBell(Console& console);
// The cursor shape as set by the video BIOS; bit 5 of the start line hides it.
void SetCursorShape(Console& console, int startLine, int endLine);
// Ends the run: the screen brought up to date, the terminal given back as it was.
[[noreturn]] void EndRun(Console& console, int exitCode);
// Ends the run after a failed read, write, open or close, with a one-line
// report on standard error; the exit code is the error number.
[[noreturn]] void EndRunWithIoError(Console& console, std::string_view name,
                                    std::string_view operation, int error);
// Ends the run as EndRun does, then a one-line message on standard error.
[[noreturn]] void EndRunWithMessage(Console& console, int exitCode, std::string_view message);

constexpr int kKeyboardEndedExitCode = 254;

// The console layer's own parts, shared by its files and used by its tests.

// The page operations in a given attribute (the ANSI driver draws in its own).
// A character at the cursor; the cursor advances, wrapping after column 80 and
// scrolling when that was row 25.
void PutCharacter(TextPage& page, std::uint8_t c, ScreenAttribute attribute);
// PutCharacter for each of them, a row at a time.
void PutCharacters(TextPage& page, std::string_view characters, ScreenAttribute attribute);
// The cursor one row down in its column; at row 25 the page scrolls up and the
// new bottom row is blank in the attribute.
void LineFeed(TextPage& page, ScreenAttribute attribute);
void FillPage(TextPage& page, ScreenAttribute attribute);
void FillToEndOfLine(TextPage& page, ScreenAttribute attribute);
// One cell replaced; the cursor does not move. Positions off the page are ignored.
void SetCell(TextPage& page, int column, int row, Cell cell);
const PageRow& RowAt(const TextPage& page, int row);

// Monotonic clock in nanoseconds.
std::int64_t MonotonicNow();
// Applies what the signal handlers noted: a resized terminal is measured
// again, a resumed one taken back; either is redrawn in full.
void TakeHostEvents(Console& console);
// The keyboard mode and the signal dispositions given back to the host.
void GiveBackTerminal();
// Where the host's cursor is left at the end: column 1 of the row below the
// page's cursor, at most row 25 and the host's last row.
int LeaveRow(const Console& console);
// Tells the signal handlers where to leave the cursor when they end the run.
void NoteLeaveRow(int row);
// The cursor to column 1 of row, shown, the colours reset.
std::string LeaveSequence(int row);
// The next key as ReadKey gives it, for the line editor: unlike ReadKey it
// keeps the note that a Return ended the last line, so that the LF of a CR LF
// typed by a script can be skipped.
std::uint8_t NextKey(Console& console);
