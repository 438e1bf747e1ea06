// The text page: cells, current attribute and cursor, as on the PC console.
#include <algorithm>
#include <cstddef>

#include "console_private.h"

namespace {

bool OnPage(int column, int row) { return column >= 1 && column <= kPageColumns && row >= 1 && row <= kPageRows; }

// What an erasure in the attribute leaves in a cell.
Cell ErasedCell(const TextPage& page, ScreenAttribute attribute) {
    return page.erasesToCanvas ? kCanvasCell : Cell{' ', attribute};
}

// A row of erased cells. The cells are written sixteen bytes at a time from
// one register where the processor can: PageRow::fill's code built each
// sixteen in memory from two halves and read them back whole, which stalled
// every store of a scroll. Gain (as measured at the top of ansi_fast.cpp):
// 0.72 the time on a kept R, 0.91 on the preview of R.
void EraseRow(PageRow& row, Cell erased) {
#if PLACARDSMITH_SSE2
    const __m128i cells = _mm_set1_epi16(static_cast<short>(erased.character | erased.attribute << 8));
#pragma GCC unroll 10  // ten stores, not a loop of ten (a row scrolls in for every line of a long bulletin)
    for (std::size_t cell = 0; cell < row.size(); cell += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&row[cell]), cells);
#else
    row.fill(erased);
#endif
}

// The page moves up one row: the ring's first row becomes the erased last row.
void ScrollUp(TextPage& page, ScreenAttribute attribute) {
    if (page.scrolledOff != nullptr) page.scrolledOff->push_back(MutableRow(page, 1));
    ++page.scrolls;
    page.firstRow = page.firstRow + 1 == kPageRows ? 0 : page.firstRow + 1;
    EraseRow(MutableRow(page, kPageRows), ErasedCell(page, attribute));
}

}  // namespace

const PageRow& RowAt(const TextPage& page, int row) { return page.rows[RingIndex(page, row)]; }

Cell CellAt(const TextPage& page, int column, int row) {
    if (!OnPage(column, row)) return Cell{};
    return RowAt(page, row)[static_cast<std::size_t>(column - 1)];
}

void SetCell(TextPage& page, int column, int row, Cell cell) {
    if (OnPage(column, row)) MutableRow(page, row)[static_cast<std::size_t>(column - 1)] = cell;
}

void LineFeed(TextPage& page, ScreenAttribute attribute) {
    if (page.row < kPageRows) ++page.row;
    else ScrollUp(page, attribute);
}

void PutCharacter(TextPage& page, std::uint8_t c, ScreenAttribute attribute) {
    MutableRow(page, page.row)[static_cast<std::size_t>(page.column - 1)] = Cell{c, attribute};
    if (page.column < kPageColumns) {
        ++page.column;
        return;
    }
    page.column = 1;
    LineFeed(page, attribute);
}

void PutCharacters(TextPage& page, std::string_view characters, ScreenAttribute attribute) {
    while (!characters.empty()) {
        PageRow& row = MutableRow(page, page.row);
        const std::size_t room = static_cast<std::size_t>(kPageColumns - page.column + 1);
        const std::size_t count = std::min(room, characters.size());
        StoreCells(row.data() + (page.column - 1), characters.substr(0, count), attribute);
        characters.remove_prefix(count);
        page.column += static_cast<int>(count);
        if (page.column > kPageColumns) {
            page.column = 1;
            LineFeed(page, attribute);
        }
    }
}

void FillPage(TextPage& page, ScreenAttribute attribute) {
    for (PageRow& row : page.rows) row.fill(ErasedCell(page, attribute));
}

void FillToEndOfLine(TextPage& page, ScreenAttribute attribute) {
    PageRow& row = MutableRow(page, page.row);
    std::fill(row.begin() + (page.column - 1), row.end(), ErasedCell(page, attribute));
}

void ClearScreen(TextPage& page) {
    FillPage(page, page.attribute);
    page.column = 1;
    page.row = 1;
}

void ClearToEndOfLine(TextPage& page) { FillToEndOfLine(page, page.attribute); }

void MoveTo(TextPage& page, int column, int row) {
    if (!OnPage(column, row)) return;
    page.column = column;
    page.row = row;
}

// As the PC console's teletype output: LF goes down in the same column, BS
// stops at column 1, BEL sounds and draws nothing.
void WriteText(TextPage& page, std::string_view text) {
    for (const char byte : text) {
        switch (static_cast<unsigned char>(byte)) {
        case kReturn: page.column = 1; break;
        case kLineFeed: LineFeed(page, page.attribute); break;
        case kBackspace: page.column = std::max(1, page.column - 1); break;
        case kBell: ++page.pendingBells; break;
        default: PutCharacter(page, static_cast<std::uint8_t>(byte), page.attribute); break;
        }
    }
}

void WriteLine(TextPage& page, std::string_view text) {
    WriteText(page, text);
    WriteText(page, "\r\n");
}

void CopyImage(TextPage& page, const ScreenImage& image) {
    for (int row = 1; row <= kPageRows; ++row) {
        PageRow& cells = MutableRow(page, row);
        for (int column = 1; column <= kPageColumns; ++column) {
            const std::size_t at = ImageOffset(column, row);
            cells[static_cast<std::size_t>(column - 1)] = Cell{image[at], image[at + 1]};
        }
    }
}
