// The title artwork: every drawn row is whole and maps to code page 437, and
// the image keeps the title screen's layout.
#include <gtest/gtest.h>

#include <string>

#include "screen/screen.h"
#include "screen_private.h"
#include "version.h"

namespace {

constexpr std::uint8_t kUpperHalf = 0xDF;
constexpr std::uint8_t kLowerHalf = 0xDC;
constexpr std::uint8_t kFullBlock = 0xDB;

// The image holds two bytes for a cell, the character first and its attribute after it; column and
// row count from 1.
Cell TitleCell(int column, int row) {
    const std::size_t at = ImageOffset(column, row);
    return Cell{TitleImage()[at], TitleImage()[at + 1]};
}

std::string TitleText(int row, int first, int last) {
    std::string text;
    for (int column = first; column <= last; ++column) text += static_cast<char>(TitleCell(column, row).character);
    return text;
}

// The panel and the nose meet between columns 65 and 66. Column 80 belongs to neither and has a
// test of its own.
bool InPanel(int column, int row) { return row >= 8 && row <= 20 && column >= 18 && column <= 65; }
bool InNose(int column, int row) { return row >= 8 && row <= 20 && column >= 66 && column <= 79; }
bool IsBlock(std::uint8_t c) { return c == kUpperHalf || c == kLowerHalf || c == kFullBlock; }
int Foreground(ScreenAttribute a) { return a & 0x0F; }
// Takes in the blink bit too, so a background of 0 also means no blinking: 0x1F gives 1, while
// 0x87 would give 8.
int Background(ScreenAttribute a) { return a >> 4; }

TEST(TitleArt, EveryRowHas80GlyphsOfCodePage437And80KnownColors) {
    const TitleArt& art = TitleArtwork();
    for (int row = 0; row < kPageRows; ++row) {
        // The glyphs are UTF-8 text, in which a box character takes three bytes, so a row is
        // decoded before its columns are counted; a colour row has one letter to a column and its
        // size serves directly. The size checks are ASSERTs because the loops index 80 entries.
        const std::vector<int> characters = Cp437Row(art.glyphs[static_cast<std::size_t>(row)]);
        ASSERT_EQ(characters.size(), static_cast<std::size_t>(kPageColumns)) << "row " << row + 1;
        for (int column = 0; column < kPageColumns; ++column)
            EXPECT_GE(characters[static_cast<std::size_t>(column)], 0)
                << "column " << column + 1 << ", row " << row + 1;
        const std::string_view colors = art.colors[static_cast<std::size_t>(row)];
        ASSERT_EQ(colors.size(), static_cast<std::size_t>(kPageColumns)) << "row " << row + 1;
        for (int column = 0; column < kPageColumns; ++column)
            EXPECT_GE(TitleColor(colors[static_cast<std::size_t>(column)]), 0)
                << "column " << column + 1 << ", row " << row + 1;
    }
}

TEST(TitleArt, Cp437RowMapsGlyphsAndMarksWhatItCannot) {
    EXPECT_EQ(Cp437Row("A ▀▄█═╕"), (std::vector<int>{'A', ' ', 0xDF, 0xDC, 0xDB, 0xCD, 0xB8}));
    EXPECT_EQ(Cp437Row("é"), std::vector<int>{0x82});
    EXPECT_EQ(Cp437Row("€x"), (std::vector<int>{-1, 'x'}));             // no such glyph
    // A broken sequence costs one -1 for each of its bytes, unlike the whole euro sign above,
    // which costs one; decoding goes on with the x.
    EXPECT_EQ(Cp437Row("\xE2\x96x"), (std::vector<int>{-1, -1, 'x'}));  // cut short
    EXPECT_EQ(Cp437Row("\xFF"), std::vector<int>{-1});
}

TEST(TitleImage, Column80IsWhiteOnBlackOnEveryRow) {
    for (int row = 1; row <= kPageRows; ++row) EXPECT_EQ(TitleCell(80, row).attribute, 0x0F) << row;
}

TEST(TitleImage, TheScreenAroundTheBulletIsBlueWithWhiteStreaksOnTheLeft) {
    for (int row = 1; row <= kPageRows; ++row)
        for (int column = 1; column <= 79; ++column) {
            if (InPanel(column, row) || InNose(column, row)) continue;
            const Cell cell = TitleCell(column, row);
            const bool streak =
                column >= 2 && column <= 15 && (row == 8 || row == 10 || row == 13 || row == 17 || row == 20);
            // Blanks must have a foreground of 0 here, so a blank left in 0x1F would fail although
            // it looks the same.
            if (cell.character == ' ') EXPECT_EQ(cell.attribute, 0x10) << "column " << column << ", row " << row;
            else {
                EXPECT_TRUE(streak && (cell.character == kUpperHalf || cell.character == kLowerHalf))
                    << "column " << column << ", row " << row;
                EXPECT_EQ(cell.attribute, 0x1F) << "column " << column << ", row " << row;
            }
        }
    // The loop above would also pass with no streaks at all, so here each streak row has to show
    // something.
    for (const int row : {8, 10, 13, 17, 20}) EXPECT_NE(TitleText(row, 2, 15), std::string(14, ' ')) << row;
}

TEST(TitleImage, ThePanelIsBlackAndTheBulletIsDrawnInGreyBlocks) {
    int bodyBlocks = 0;
    for (int row = 8; row <= 20; ++row)
        for (int column = 18; column <= 65; ++column) {
            const Cell cell = TitleCell(column, row);
            EXPECT_EQ(Background(cell.attribute), 0) << "column " << column << ", row " << row;
            if (!IsBlock(cell.character)) continue;
            ++bodyBlocks;
            const int fg = Foreground(cell.attribute);
            EXPECT_TRUE(fg == 7 || fg == 8 || fg == 15) << "column " << column << ", row " << row;
        }
    // Guards against an empty panel, which would pass the loop above; the panel has 13 * 48 = 624
    // cells.
    EXPECT_GT(bodyBlocks, 200);
    // The nose: blocks in every column, ending in a point on row 14.
    for (int column = 66; column <= 79; ++column) {
        int blocks = 0;
        for (int row = 8; row <= 20; ++row) blocks += IsBlock(TitleCell(column, row).character) ? 1 : 0;
        EXPECT_GT(blocks, 0) << column;
    }
    EXPECT_TRUE(IsBlock(TitleCell(79, 14).character));
    EXPECT_EQ(TitleCell(79, 13).character, ' ');
    EXPECT_EQ(TitleCell(79, 15).character, ' ');
}

TEST(TitleImage, TheNameIsInRedBoxLettersFollowedByTheVersionInWhite) {
    bool first = false;
    bool last = false;
    for (int row = 13; row <= 15; ++row) {
        for (int column = 24; column <= 66; ++column) {
            const Cell cell = TitleCell(column, row);
            if (cell.character == ' ') continue;
            // 0xB3 to 0xDA are the line and corner characters; the solid blocks begin at 0xDB, so
            // no part of the bullet may show between the letters.
            EXPECT_TRUE(cell.character >= 0xB3 && cell.character <= 0xDA) << "column " << column << ", row " << row;
            const int fg = Foreground(cell.attribute);
            EXPECT_TRUE(fg == 4 || fg == 12) << "column " << column << ", row " << row;
            // Letters must reach both end columns, so a name that is shifted or drawn narrower
            // fails as well.
            first = first || column == 24;
            last = last || column == 66;
        }
    }
    EXPECT_TRUE(first && last);
    // The version drawn into the artwork is the program's version.
    const std::string drawn = "v" + std::string(kProgramVersion);
    // A new kProgramVersion fails here until the artwork is redrawn to match. The result is an
    // index from 0 into text that starts at column 67, so a find at 2 means column 69; the ASSERT
    // keeps npos out of that sum.
    const std::size_t version = TitleText(15, 67, 79).find(drawn);
    ASSERT_NE(version, std::string::npos) << drawn;
    for (int column = 67 + static_cast<int>(version), end = column + static_cast<int>(drawn.size()); column < end;
         ++column)
        EXPECT_EQ(Foreground(TitleCell(column, 15).attribute), 15) << column;
}

TEST(TitleImage, TheCaptionStandsInACyanBoxOnRows16To19) {
    // Corner, 29 double lines and corner make the 31 columns from 27 to 57, which leaves 28 to 56
    // for the caption.
    EXPECT_EQ(TitleText(16, 27, 57), "\xD5" + std::string(29, '\xCD') + "\xB8");
    EXPECT_EQ(TitleText(19, 27, 57), "\xD4" + std::string(29, '\xCD') + "\xBE");
    for (const int row : {17, 18}) {
        EXPECT_EQ(TitleCell(27, row).character, 0xB3) << row;
        EXPECT_EQ(TitleCell(57, row).character, 0xB3) << row;
    }
    for (int column = 27; column <= 57; ++column)
        for (const int row : {16, 19}) EXPECT_EQ(TitleCell(column, row).attribute, 0x03) << column;
    EXPECT_EQ(TitleCell(27, 17).attribute, 0x03);
    EXPECT_EQ(TitleCell(57, 18).attribute, 0x03);
    // Both captions fill the 29 columns exactly, the second with a blank at either end, so a shift
    // by one column fails.
    EXPECT_EQ(TitleText(17, 28, 56), "ANSI color, ANSI mono & ASCII");
    EXPECT_EQ(TitleText(18, 28, 56), " BULLETIN FORMATTING UTILITY ");
    for (const int row : {17, 18})
        for (int column = 28; column <= 56; ++column) {
            const ScreenAttribute a = TitleCell(column, row).attribute;
            // The whole attribute is compared, so the background must be black too and the text
            // may not blink.
            EXPECT_TRUE(a == 0x0E || a == 0x0F || a == 0x04 || a == 0x0C || a == 0x0B)
                << "column " << column << ", row " << row;
        }
}

}  // namespace
