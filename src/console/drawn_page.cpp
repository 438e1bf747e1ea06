// The driver on a page of its own, keeping every row that scrolls off, as
// --view's text form draws a file: what the web copy's page is made of.
#include <vector>

#include "console_private.h"

struct DrawnPage {
    TextPage page;
    AnsiState ansi;
    std::vector<PageRow> scrolledOff;  // by the last feed
};

void DrawnPageDeleter::operator()(DrawnPage* page) const { delete page; }

DrawnPagePointer StartDrawnPage() {
    DrawnPagePointer drawn(new DrawnPage());
    drawn->page.scrolledOff = &drawn->scrolledOff;
    return drawn;
}

const std::vector<PageRow>& FeedDrawnPage(DrawnPage& drawn, std::string_view bytes) {
    drawn.scrolledOff.clear();
    FeedAnsi(drawn.page, drawn.ansi, bytes);
    return drawn.scrolledOff;
}

std::vector<PageRow> RowsLeftOnPage(const DrawnPage& drawn) {
    int lastRow = kPageRows;
    while (lastRow > 0 && IsBlankRow(RowAt(drawn.page, lastRow))) --lastRow;
    std::vector<PageRow> rows;
    for (int row = 1; row <= lastRow; ++row) rows.push_back(RowAt(drawn.page, row));
    return rows;
}
