// The board's web copy of the colour bulletin: a self-contained HTML page of
// the rows the DOS console draws from it, and a PNG picture as the BBS art
// scene's renderer (libansilove) draws it, where the build has the library.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

// The rows as one UTF-8 HTML5 page: its title the code page 437 text title
// (the board's name; "Bulletin" when it is blank), a description naming it,
// every cell's glyph in its colours and in the picture's own glyphs (an
// embedded web font), a box one em high for each row, no script and nothing
// fetched. The page is drawn in one attribute; a run of glyphs, or of blanks
// that would look otherwise in it, is a span, with the class of its
// attribute when it is not the page's (a blank shows only its background).
// Each cell of the frame's and the blocks' glyphs (B3h-DFh) is an empty
// element drawn as the cell's geometry (its class the glyph, none for the
// page's own), so that the frame joins at any zoom and line height and holds
// no text for a screen reader to read or a copy to take; the shades (B0h-B2h) are text hidden from screen readers
// (aria-hidden). A row's cells after the last that shows anything (blanks on
// black, where a picture draws nothing) are left out.
std::string HtmlPage(const std::vector<PageRow>& rows, std::string_view title);
// The page's look, of the cells that need no class: its attribute, the
// first row's first cell's (a bulletin's frame) without blink, light grey on
// black for a page of no rows; and its own drawn glyph, of those in that
// attribute the one that most of its first kHtmlLookRows rows hold (a
// frame's upright line), 0 for none.
struct HtmlPageLook {
    ScreenAttribute attribute = 0x07;
    std::uint8_t drawnGlyph = 0;
};
inline constexpr std::size_t kHtmlLookRows = kPageRows;  // a screen's
HtmlPageLook HtmlPageLookOf(std::span<const PageRow> rows);
// The same page in its parts, for one made a piece at a time: the head (up
// to the rows), the rows' lines, the tail.
std::string HtmlPageHead(std::string_view title, const HtmlPageLook& look);
void AppendHtmlRow(std::string& html, const PageRow& row, const HtmlPageLook& look);
// A row's line written at out, with kHtmlRowRoom bytes of room there (the
// line is shorter: the room past it may be written over); returns its end.
// The room: the row's element, a span (a hidden one's the longest) and the
// longest text for every cell, and one more span's start.
inline constexpr std::size_t kHtmlRowRoom = 5 + std::size_t{kPageColumns} * (40 + 7 + 8) + 7 + 40;
char* PutHtmlRow(char* out, const PageRow& row, const HtmlPageLook& look);
// The row made last on a page, and its line once two rows alike came one
// after the other, so that a row the same as the one before it (a
// bulletin's blank rows, a frame's, a repeated line) is that line copied.
struct HtmlRowMemo {
    bool rowHeld = false;
    bool lineHeld = false;  // the line of row
    PageRow row{};
    std::array<char, kHtmlRowRoom> line{};
    std::size_t size = 0;
};
// PutHtmlRow's line for the row, copied from the memo's where it holds the
// row's; the look the same for every row of one memo.
char* PutHtmlRowAfter(char* out, const PageRow& row, const HtmlPageLook& look, HtmlRowMemo& memo);
std::string_view HtmlPageTail();

// The picture of a colour bulletin (or any ANSI art file's bytes): PNG bytes,
// or why there are none.
struct PngOutcome {
    std::string bytes;         // empty when there is no picture
    std::string error;         // libansilove's reason, when it gave one
    bool outOfMemory = false;  // there is none because memory ran out
};
PngOutcome PngPicture(std::string_view colorBytes);
// Whether PngPicture can draw in this run: the build has libansilove's
// header and the library loads (loadError: the loader's reason, when not).
struct PngSupport {
    bool built = false;
    std::string loadError;
    bool outOfMemory = false;  // the library could not be loaded for want of memory
};
PngSupport PngSupportOfThisRun();
// The library's file, as the messages name it.
inline constexpr std::string_view kPngLibrary = "libansilove.so.1";

// The tallest picture drawn: 2,048 rows of the bulletin, 32,768 pixels,
// about what image viewers and browsers' canvases show, and drawn by
// libansilove in some 40 MB; a taller bulletin is the page's.
inline constexpr std::uint64_t kMaxPictureRows = 2048;
inline constexpr std::uint64_t kPictureRowPixels = 16;  // the VGA font's cell
// The picture's rows as the colour file's bytes pass (picture_rows.cpp):
// drawn, the rows down to the last one libansilove draws a character in, or
// more, never fewer.
struct PictureRows {
    enum class Phase : std::uint8_t { Text, Escape, Control };  // of an escape sequence being read
    Phase phase = Phase::Text;
    std::uint64_t row = 0;  // the cursor's, from 0
    int column = 0;
    std::uint64_t drawn = 0;
    std::array<std::uint64_t, 2> parameters{};  // a sequence's first two, each held at a million
    int parameterCount = 0;
};
void CountPictureRows(PictureRows& rows, std::string_view bytes);
