// The rows of the web page: the console's own ANSI driver on a page of its
// own that keeps every row scrolling off, as --view draws a file; each such
// row made into its line of the page as soon as it is off.
#include <algorithm>
#include <vector>

#include "console_private.h"
#include "web/web.h"

struct DrawnPage {
    TextPage page;
    AnsiState ansi;
    std::vector<PageRow> scrolledOff;  // since the last feed
};

void DrawnPageDeleter::operator()(DrawnPage* page) const { delete page; }

namespace {

bool IsBlankRow(const PageRow& row) {
    return std::all_of(row.begin(), row.end(), [](const Cell& cell) {
        return cell.character == ' ' || cell.character == 0 || cell.character == 0xFF;
    });
}

}  // namespace

DrawnPagePointer StartDrawnPage() {
    DrawnPagePointer drawn(new DrawnPage());
    drawn->page.scrolledOff = &drawn->scrolledOff;
    return drawn;
}

void FeedDrawnPage(DrawnPage& drawn, std::string_view bytes, std::string& html) {
    FeedAnsi(drawn.page, drawn.ansi, bytes);
    for (const PageRow& row : drawn.scrolledOff) AppendHtmlRow(html, row);
    drawn.scrolledOff.clear();
}

void EndDrawnPage(DrawnPage& drawn, std::string& html) {
    int lastRow = kPageRows;
    while (lastRow > 0 && IsBlankRow(RowAt(drawn.page, lastRow))) --lastRow;
    for (int row = 1; row <= lastRow; ++row) AppendHtmlRow(html, RowAt(drawn.page, row));
}
