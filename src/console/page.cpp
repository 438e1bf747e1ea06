// The text page: cells, current attribute and cursor, as on the PC console.
#include <algorithm>
#include <cstddef>
#if defined(__SSE2__) && !defined(PLACARDSMITH_PORTABLE)
#include <emmintrin.h>
#endif

#include "console_private.h"

namespace {

// Where row r of the page stands in the ring: firstRow + r - 1 wrapped once,
// both being less than the page's rows (a subtraction, not a division: the
// rows are looked up for every run of text).
std::size_t RingIndex(const TextPage& page, int row) {
    const int index = page.firstRow + row - 1;
    return static_cast<std::size_t>(index < kPageRows ? index : index - kPageRows);
}

PageRow& MutableRow(TextPage& page, int row) { return page.rows[RingIndex(page, row)]; }

bool OnPage(int column, int row) { return column >= 1 && column <= kPageColumns && row >= 1 && row <= kPageRows; }

// The page moves up one row: the ring's first row becomes the blank last row.
void ScrollUp(TextPage& page, ScreenAttribute attribute) {
    if (page.scrolledOff != nullptr) page.scrolledOff->push_back(MutableRow(page, 1));
    ++page.scrolls;
    page.firstRow = (page.firstRow + 1) % kPageRows;
    MutableRow(page, kPageRows).fill(Cell{' ', attribute});
}

// Characters into consecutive cells, all in one attribute. Text is most of
// what the page takes, so sixteen cells at a time where the processor can
// (SSE2, unless the build is PLACARDSMITH_PORTABLE).
void StoreCells(Cell* cell, std::string_view characters, ScreenAttribute attribute) {
    std::size_t i = 0;
#if defined(__SSE2__) && !defined(PLACARDSMITH_PORTABLE)
    static_assert(sizeof(Cell) == 2 && offsetof(Cell, character) == 0 && offsetof(Cell, attribute) == 1);
    const __m128i attributes = _mm_set1_epi8(static_cast<char>(attribute));
    for (; i + 16 <= characters.size(); i += 16) {
        const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(characters.data() + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + i), _mm_unpacklo_epi8(text, attributes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + i + 8), _mm_unpackhi_epi8(text, attributes));
    }
    // The last eight or fewer at once, as the eight that end the run: those
    // before them are stored again with the same cells. A shorter run goes
    // one by one.
    const auto storeEight = [&](std::size_t at) {
        const __m128i text = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(characters.data() + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + at), _mm_unpacklo_epi8(text, attributes));
    };
    if (i + 8 <= characters.size()) {
        storeEight(i);
        i += 8;
    }
    if (i < characters.size() && characters.size() >= 8) {
        storeEight(characters.size() - 8);
        i = characters.size();
    }
#endif
    for (; i < characters.size(); ++i) cell[i] = Cell{static_cast<std::uint8_t>(characters[i]), attribute};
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
    for (PageRow& row : page.rows) row.fill(Cell{' ', attribute});
}

void FillToEndOfLine(TextPage& page, ScreenAttribute attribute) {
    PageRow& row = MutableRow(page, page.row);
    std::fill(row.begin() + (page.column - 1), row.end(), Cell{' ', attribute});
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
