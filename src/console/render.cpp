// The renderer: the page drawn into the top-left 80x25 of the host terminal,
// cell by cell, sending only what differs from what the host already shows.
// A host smaller than the page shows a view of it the host's size that holds
// the cursor, so that every prompt is in sight while it waits: the page's top
// rows unless the cursor stands below them (at 80x24, on row 25), its left
// columns unless the cursor went right of them. One smaller than 80x24 also
// says on its last row that it wants 80x25.
#include <algorithm>

#include "console_private.h"

namespace {

constexpr std::string_view kFirstFrame = "\x1b[0m\x1b[H\x1b[2J";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
// Most terminals open at 80x24: one row short is served by the view alone.
constexpr int kNoticeBelowRows = kPageRows - 1;
constexpr std::string_view kSizeNotice = " Placardsmith wants an 80x25 window ";
constexpr ScreenAttribute kNoticeAttribute = 0x70;  // black on light grey

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

void AppendMove(std::string& out, HostFrame& shown, int column, int row) {
    if (shown.cursorColumn == column && shown.cursorRow == row) return;
    out += "\x1b[";
    AppendNumber(out, row);
    out += ';';
    AppendNumber(out, column);
    out += 'H';
    shown.cursorColumn = column;
    shown.cursorRow = row;
}

void AppendColors(std::string& out, HostFrame& shown, ScreenAttribute attribute) {
    if (shown.attributeKnown && shown.attribute == attribute) return;
    out += ColorSequence(attribute);
    shown.attributeKnown = true;
    shown.attribute = attribute;
}

void SetHostCursorVisible(std::string& out, HostFrame& shown, bool visible) {
    if (shown.cursorVisible == visible) return;
    out += visible ? kShowCursor : kHideCursor;
    shown.cursorVisible = visible;
}

void DrawCell(std::string& out, HostFrame& shown, int column, int row, Cell cell) {
    AppendMove(out, shown, column, row);
    AppendColors(out, shown, cell.attribute);
    out += GlyphUtf8(cell.character);
    // Past the host's last column the terminal's cursor position is its own affair.
    shown.cursorColumn = column < shown.columns ? column + 1 : 0;
}

bool WantsNotice(const HostFrame& shown) {
    return (shown.columns < kPageColumns || shown.rows < kNoticeBelowRows) && shown.rows > 1;
}

// The view's offset moved as little as it must to hold the cursor.
int Follow(int offset, int cursor, int span, int pageSpan) {
    if (cursor <= offset) offset = cursor - 1;
    else if (cursor > offset + span) offset = cursor - span;
    return std::clamp(offset, 0, pageSpan - span);
}

// True when the view moved, so that every cell it shows is new.
bool FollowCursor(HostFrame& shown, const TextPage& page) {
    const int left = Follow(shown.viewLeft, page.column, ViewColumns(shown), kPageColumns);
    const int top = ViewTop(shown, page.row);
    const bool moved = left != shown.viewLeft || top != shown.viewTop;
    shown.viewLeft = left;
    shown.viewTop = top;
    return moved;
}

void DrawChangedCells(std::string& out, HostFrame& shown, const TextPage& page, bool all) {
    const int rows = ViewRows(shown);
    const int columns = ViewColumns(shown);
    for (int row = 1; row <= rows; ++row) {
        const PageRow& cells = RowAt(page, row + shown.viewTop);
        for (int column = 1; column <= columns; ++column) {
            const Cell cell = cells[static_cast<std::size_t>(column + shown.viewLeft - 1)];
            Cell& was = shown.cells[static_cast<std::size_t>((row - 1) * kPageColumns + column - 1)];
            if (!all && was == cell) continue;
            // The cursor stays out of sight while cells are drawn under it.
            SetHostCursorVisible(out, shown, false);
            DrawCell(out, shown, column, row, cell);
            was = cell;
        }
    }
}

// The notice on the host's last row, cut to its width; drawn with each full frame.
void DrawSizeNotice(std::string& out, HostFrame& shown) {
    const auto width = static_cast<std::size_t>(shown.columns);
    const std::string_view text = kSizeNotice.substr(0, std::min(width, kSizeNotice.size()));
    SetHostCursorVisible(out, shown, false);
    for (std::size_t index = 0; index < text.size(); ++index)
        DrawCell(out, shown, static_cast<int>(index) + 1, shown.rows,
                 Cell{static_cast<std::uint8_t>(text[index]), kNoticeAttribute});
}

void PlaceCursor(std::string& out, HostFrame& shown, const TextPage& page) {
    const int column = page.column - shown.viewLeft;
    const int row = page.row - shown.viewTop;
    const bool visible =
        page.cursorVisible && column >= 1 && column <= ViewColumns(shown) && row >= 1 && row <= ViewRows(shown);
    if (visible) AppendMove(out, shown, column, row);
    SetHostCursorVisible(out, shown, visible);
}

}  // namespace

int ViewColumns(const HostFrame& shown) { return std::min(kPageColumns, shown.columns); }

int ViewRows(const HostFrame& shown) { return std::min(kPageRows, WantsNotice(shown) ? shown.rows - 1 : shown.rows); }

// Rows do not stay where the cursor left them: a prompt asked on the page's
// first rows after one on row 25 is seen whole, with the rows above it.
int ViewTop(const HostFrame& shown, int cursorRow) {
    return std::clamp(cursorRow - ViewRows(shown), 0, kPageRows - ViewRows(shown));
}

// Unlike the bulletin's fixed bytes (AnsiAttr), these are the program's own
// to choose: the bold comes before the colours so that one order serves every
// attribute, and the host never sees anything but this one form.
std::string ColorSequence(ScreenAttribute attribute) {
    std::string sequence = "\x1b[0;";
    if ((attribute & 0x80) != 0) sequence += "5;";
    if ((attribute & 0x08) != 0) sequence += "1;";
    sequence += '4';
    sequence += kAnsiColorDigit[(attribute >> 4) & 0x07];
    sequence += ";3";
    sequence += kAnsiColorDigit[attribute & 0x07];
    sequence += 'm';
    return sequence;
}

std::string RenderFrame(HostFrame& shown, const TextPage& page) {
    std::string out;
    const bool first = !shown.valid;
    if (first) {
        out += kFirstFrame;
        out += kHideCursor;
        shown.valid = true;
        shown.attributeKnown = false;
        shown.cursorVisible = false;
        shown.cursorColumn = 1;
        shown.cursorRow = 1;
    }
    const bool moved = FollowCursor(shown, page);
    DrawChangedCells(out, shown, page, first || moved);
    if (first && WantsNotice(shown)) DrawSizeNotice(out, shown);
    PlaceCursor(out, shown, page);
    return out;
}
