// The rows of the web page: the console's own ANSI driver on a page that keeps
// every row scrolling off, as --view draws a file.
#include <algorithm>

#include "console_private.h"
#include "web/web.h"

namespace {

bool IsBlankRow(const PageRow& row) {
    return std::all_of(row.begin(), row.end(), [](const Cell& cell) {
        return cell.character == ' ' || cell.character == 0 || cell.character == 0xFF;
    });
}

}  // namespace

std::vector<PageRow> DrawnPageRows(std::string_view colorBytes) {
    std::vector<PageRow> rows;
    TextPage page;
    page.scrolledOff = &rows;
    AnsiState ansi;
    FeedAnsi(page, ansi, colorBytes);
    int lastRow = kPageRows;
    while (lastRow > 0 && IsBlankRow(RowAt(page, lastRow))) --lastRow;
    for (int row = 1; row <= lastRow; ++row) rows.push_back(RowAt(page, row));
    return rows;
}
