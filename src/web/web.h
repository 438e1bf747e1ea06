// The board's web copy of the colour bulletin: a self-contained HTML page of
// the rows the DOS console draws from it, and a PNG picture as the BBS art
// scene's renderer (libansilove) draws it, where the build has the library.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

// Every row the bytes draw through the console's ANSI driver, as --view
// shows them: the rows that scroll off included, top to bottom, and the rows
// after the last one holding a character that is not blank dropped.
std::vector<PageRow> DrawnPageRows(std::string_view colorBytes);

// The rows as one UTF-8 HTML5 page: its title the code page 437 text title,
// every cell's glyph in its colours, a span for each run of cells of one
// attribute, no script and nothing fetched.
std::string HtmlPage(const std::vector<PageRow>& rows, std::string_view title);

// The picture of a colour bulletin (or any ANSI art file's bytes): PNG bytes,
// or why there are none.
struct PngOutcome {
    std::string bytes;  // empty when there is no picture
    std::string error;  // libansilove's reason, when it gave one
};
PngOutcome PngPicture(std::string_view colorBytes);
// Whether this build has libansilove, and so PngPicture.
bool HasPngSupport();
