// The driver on a page of its own, keeping every row that scrolls off, as
// --view's text form draws a file: what the web copy's page is made of.
#include <algorithm>
#include <vector>

#include "console_private.h"

struct DrawnPage {
    TextPage page;
    AnsiState ansi;
    std::vector<PageRow> scrolledOff;  // by the last feed
};

void DrawnPageDeleter::operator()(DrawnPage* page) const { delete page; }

DrawnPagePointer StartDrawnPage(Erasures erasures) {
    DrawnPagePointer drawn(new DrawnPage());
    drawn->page.scrolledOff = &drawn->scrolledOff;
    if (erasures == Erasures::Canvas) {
        drawn->page.erasesToCanvas = true;
        for (PageRow& row : drawn->page.rows) row.fill(kCanvasCell);  // nothing drawn yet
    }
    return drawn;
}

const std::vector<PageRow>& FeedDrawnPage(DrawnPage& drawn, std::string_view bytes) {
    drawn.scrolledOff.clear();
    FeedAnsi(drawn.page, drawn.ansi, bytes);
    return drawn.scrolledOff;
}

std::vector<PageRow> RowsLeftOnPage(const DrawnPage& drawn) {
    const auto undrawn = [&](const PageRow& row) {
        if (!drawn.page.erasesToCanvas) return IsBlankRow(row);
        return std::all_of(row.begin(), row.end(), [](const Cell& cell) { return cell == kCanvasCell; });
    };
    int lastRow = kPageRows;
    while (lastRow > 0 && undrawn(RowAt(drawn.page, lastRow))) --lastRow;
    std::vector<PageRow> rows;
    for (int row = 1; row <= lastRow; ++row) rows.push_back(RowAt(drawn.page, row));
    return rows;
}
