// The text page: wrap and scroll, ignored moves, the clears, the controls of
// the PC console's teletype output and the 4000-byte image copy.
#include <gtest/gtest.h>

#include "console_private.h"

namespace {

// Each row's first cell holds its row number as a character, to follow rows when they scroll.
TextPage NumberedPage() {
    TextPage page;
    for (int row = 1; row <= kPageRows; ++row)
        SetCell(page, 1, row, Cell{static_cast<std::uint8_t>('A' + row - 1), 0x07});
    return page;
}

void ExpectCursor(const TextPage& page, int column, int row) {
    EXPECT_EQ(page.column, column);
    EXPECT_EQ(page.row, row);
}

TEST(ConsolePage, WritingPastColumn80WrapsAtOnce) {
    TextPage page;
    page.attribute = 0x1F;
    MoveTo(page, 79, 3);
    WriteText(page, "ab");
    EXPECT_EQ(CellAt(page, 79, 3), (Cell{'a', 0x1F}));
    EXPECT_EQ(CellAt(page, 80, 3), (Cell{'b', 0x1F}));
    ExpectCursor(page, 1, 4);  // column 80 written: the cursor is already on the next row
    WriteText(page, "c");
    EXPECT_EQ(CellAt(page, 1, 4), (Cell{'c', 0x1F}));
    ExpectCursor(page, 2, 4);
}

TEST(ConsolePage, TheCharacterAtColumn80Row25ScrollsThePage) {
    TextPage page = NumberedPage();
    page.attribute = 0x4E;
    MoveTo(page, 80, 25);
    WriteText(page, "Z");
    EXPECT_EQ(CellAt(page, 80, 24).character, 'Z');
    for (int row = 1; row <= 24; ++row) EXPECT_EQ(CellAt(page, 1, row).character, 'A' + row) << row;
    for (int column = 1; column <= kPageColumns; ++column)
        EXPECT_EQ(CellAt(page, column, 25), (Cell{' ', 0x4E})) << column;
    ExpectCursor(page, 1, 25);
}

TEST(ConsolePage, LineEndsAtTheBottomScrollOneRowEach) {
    TextPage page = NumberedPage();
    MoveTo(page, 1, 25);
    for (int i = 0; i < 30; ++i) WriteLine(page, "");
    // After 30 scrolls every original row is gone; the ring's rows still come back in order.
    for (int row = 1; row <= kPageRows; ++row) EXPECT_EQ(CellAt(page, 1, row).character, ' ') << row;
    MoveTo(page, 1, 1);
    WriteText(page, "top");
    MoveTo(page, 1, 25);
    WriteLine(page, "bottom");
    EXPECT_EQ(CellAt(page, 1, 24).character, 'b');
    EXPECT_EQ(CellAt(page, 1, 25).character, ' ');
    ExpectCursor(page, 1, 25);
}

TEST(ConsolePage, MovesOutsideThePageAreIgnored) {
    const int moves[][2] = {{0, 1}, {81, 1}, {1, 0}, {1, 26}, {-1, -1}, {81, 26}, {1000, 5}};
    for (const auto& move : moves) {
        TextPage page;
        MoveTo(page, 7, 9);
        MoveTo(page, move[0], move[1]);
        ExpectCursor(page, 7, 9);
    }
    TextPage page;
    MoveTo(page, 80, 25);
    ExpectCursor(page, 80, 25);
}

TEST(ConsolePage, ClearToEndOfLineUsesTheCurrentAttributeAndKeepsTheCursor) {
    TextPage page;
    page.attribute = 0x1F;
    MoveTo(page, 1, 5);
    WriteText(page, "abcdef");
    MoveTo(page, 1, 6);
    WriteText(page, "next");
    page.attribute = 0x04;
    MoveTo(page, 3, 5);
    ClearToEndOfLine(page);
    EXPECT_EQ(CellAt(page, 2, 5), (Cell{'b', 0x1F}));
    for (int column = 3; column <= kPageColumns; ++column) EXPECT_EQ(CellAt(page, column, 5), (Cell{' ', 0x04}));
    EXPECT_EQ(CellAt(page, 1, 6), (Cell{'n', 0x1F}));
    ExpectCursor(page, 3, 5);
}

TEST(ConsolePage, ClearScreenBlanksEveryCellAndHomesTheCursor) {
    TextPage page = NumberedPage();
    MoveTo(page, 1, 25);
    WriteLine(page, "scrolled once");
    page.attribute = 0x1F;
    ClearScreen(page);
    for (int row = 1; row <= kPageRows; ++row)
        for (int column = 1; column <= kPageColumns; ++column)
            ASSERT_EQ(CellAt(page, column, row), (Cell{' ', 0x1F})) << column << "," << row;
    ExpectCursor(page, 1, 1);
    EXPECT_EQ(page.attribute, 0x1F);
}

TEST(ConsolePage, TeletypeControls) {
    TextPage page;
    MoveTo(page, 10, 3);
    WriteText(page, "ab\rc");  // CR: column 1 of the same row
    EXPECT_EQ(CellAt(page, 1, 3).character, 'c');
    EXPECT_EQ(CellAt(page, 11, 3).character, 'b');
    WriteText(page, "\n");  // LF: one row down in the same column
    ExpectCursor(page, 2, 4);
    WriteText(page, "\b\b\bx");  // BS: left, never past column 1, erasing nothing
    EXPECT_EQ(CellAt(page, 1, 4).character, 'x');
    WriteText(page, "\a");  // BEL: a bell for the host, nothing on the page
    EXPECT_EQ(page.pendingBells, 1);
    ExpectCursor(page, 2, 4);
    WriteText(page, "\t\x1b");  // other controls are characters
    EXPECT_EQ(CellAt(page, 2, 4).character, 0x09);
    EXPECT_EQ(CellAt(page, 3, 4).character, 0x1B);
}

TEST(ConsolePage, WriteLineEndsAtColumnOneOfTheNextRow) {
    TextPage page;
    MoveTo(page, 30, 10);
    WriteLine(page, "text");
    EXPECT_EQ(CellAt(page, 33, 10).character, 't');
    ExpectCursor(page, 1, 11);
}

ScreenImage NumberedImage() {
    ScreenImage image{};
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + i / 160);
    return image;
}

TEST(ConsolePage, ImageCopyPutsByte160RMinus1Plus2CMinus1InCell) {
    const ScreenImage image = NumberedImage();
    TextPage page;
    MoveTo(page, 1, 25);
    WriteLine(page, "scroll the ring first");
    page.attribute = 0x4E;
    MoveTo(page, 17, 12);
    CopyImage(page, image);
    for (int row = 1; row <= kPageRows; ++row)
        for (int column = 1; column <= kPageColumns; ++column) {
            const std::size_t at = static_cast<std::size_t>(160 * (row - 1) + 2 * (column - 1));
            ASSERT_EQ(CellAt(page, column, row), (Cell{image[at], image[at + 1]})) << column << "," << row;
        }
    ExpectCursor(page, 17, 12);
    EXPECT_EQ(page.attribute, 0x4E);
}

}  // namespace
