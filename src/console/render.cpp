// The renderer: the page drawn into the top-left 80x25 of the host terminal,
// cell by cell, sending only what differs from what the host already shows.
#include <algorithm>

#include "console_private.h"

namespace {

constexpr std::string_view kFirstFrame = "\x1b[0m\x1b[H\x1b[2J";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";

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

// Reset, then the attribute's blink, brightness, background and foreground.
// Unlike the bulletin's fixed bytes (AnsiAttr), these are the program's own
// to choose: the bold comes before the colours so that one order serves every
// attribute, and the host never sees anything but this one form.
void AppendColors(std::string& out, HostFrame& shown, ScreenAttribute attribute) {
    if (shown.attributeKnown && shown.attribute == attribute) return;
    out += "\x1b[0;";
    if ((attribute & 0x80) != 0) out += "5;";
    if ((attribute & 0x08) != 0) out += "1;";
    out += '4';
    out += kAnsiColorDigit[(attribute >> 4) & 0x07];
    out += ";3";
    out += kAnsiColorDigit[attribute & 0x07];
    out += 'm';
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

void DrawChangedCells(std::string& out, HostFrame& shown, const TextPage& page, bool all) {
    const int rows = std::min(kPageRows, shown.rows);
    const int columns = std::min(kPageColumns, shown.columns);
    for (int row = 1; row <= rows; ++row) {
        const PageRow& cells = RowAt(page, row);
        for (int column = 1; column <= columns; ++column) {
            const Cell cell = cells[static_cast<std::size_t>(column - 1)];
            Cell& was = shown.cells[static_cast<std::size_t>((row - 1) * kPageColumns + column - 1)];
            if (!all && was == cell) continue;
            // The cursor stays out of sight while cells are drawn under it.
            SetHostCursorVisible(out, shown, false);
            DrawCell(out, shown, column, row, cell);
            was = cell;
        }
    }
}

void PlaceCursor(std::string& out, HostFrame& shown, const TextPage& page) {
    const bool visible = page.cursorVisible && page.column <= shown.columns && page.row <= shown.rows;
    if (visible) AppendMove(out, shown, page.column, page.row);
    SetHostCursorVisible(out, shown, visible);
}

}  // namespace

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
    DrawChangedCells(out, shown, page, first);
    PlaceCursor(out, shown, page);
    return out;
}
