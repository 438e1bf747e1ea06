// The board's web copy of the colour bulletin: a self-contained HTML page of
// the rows the DOS console draws from it, and a PNG picture as the BBS art
// scene's renderer (libansilove) draws it, where the build has the library.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

// The rows as one UTF-8 HTML5 page: its title the code page 437 text title,
// every cell's glyph in its colours, a line for each row, no script and
// nothing fetched. The page is drawn in one attribute, and a span is put
// around each run of cells that would look otherwise in it (a blank shows
// only its background).
std::string HtmlPage(const std::vector<PageRow>& rows, std::string_view title);
// The page's attribute, of the cells that need no span: the first row's
// first cell's (a bulletin's frame) without blink, light grey on black for
// a page of no rows.
ScreenAttribute HtmlPageAttribute(std::span<const PageRow> rows);
// The same page in its parts, for one made a piece at a time: the head (up
// to the rows), the rows' lines, the tail.
std::string HtmlPageHead(std::string_view title, ScreenAttribute page);
void AppendHtmlRow(std::string& html, const PageRow& row, ScreenAttribute page);
// A row's line written at out, with kHtmlRowRoom bytes of room there (the
// line is shorter: the room past it may be written over); returns its end.
// The room: a span and the longest text for every cell, the line end, and
// one more span's start.
inline constexpr std::size_t kHtmlRowRoom = std::size_t{kPageColumns} * (16 + 7 + 8) + 1 + 16;
char* PutHtmlRow(char* out, const PageRow& row, ScreenAttribute page);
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
