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
};

// The colour text page. Positions are 1-based; the cursor always lies on the page.
struct TextPage {
    std::array<Cell, kPageColumns * kPageRows> cells{};
    ScreenAttribute attribute = 0x07;  // the current attribute of writes and clears
    int column = 1;
    int row = 1;
    bool cursorVisible = true;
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

// The ANSI console driver's own state: its colour is apart from the page's
// current attribute; only the cursor is shared.
struct AnsiState {
    ScreenAttribute attribute = 0x07;
    int phase = 0;
    std::string parameters;
    int savedColumn = 1;
    int savedRow = 1;
};

// Interprets bytes written to the console device into the page.
void FeedAnsi(TextPage& page, AnsiState& ansi, std::string_view bytes);

struct Console {
    TextPage page;
    AnsiState ansi;
    // How the timer waits; empty means a real blocking sleep. Tests make it instant.
    std::function<void(int milliseconds)> sleep;
    // Host terminal and keyboard state belongs to the console layer.
    int inFd = 0;
    int outFd = 1;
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

constexpr int kKeyboardEndedExitCode = 254;
