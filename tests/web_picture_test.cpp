// The picture's rows as the colour file's bytes pass: as many as
// libansilove draws (the heights of its pictures of these bytes, 16 pixels
// a row, as Debian's ansilove 4.1 draws them), or more where it moves the
// cursor back, never fewer.
#include <gtest/gtest.h>

#include <string>

#include "web/web.h"

namespace {

std::uint64_t RowsOf(std::string_view bytes, std::size_t piece = std::string::npos) {
    PictureRows rows;
    for (std::size_t at = 0; at < bytes.size(); at += piece) CountPictureRows(rows, bytes.substr(at, piece));
    return rows.drawn;
}

TEST(WebPicture, TheRowsAreThoseDownToTheLastDrawnIn) {
    const std::string eighty(80, '0');
    const struct {
        std::string bytes;
        std::uint64_t rows;
    } cases[] = {
        {"", 0},
        {"A", 1},
        {"A\r\n\r\n\r\n", 1},                 // line ends after the last character draw nothing
        {"A\r\n\x1b[100B", 1},                // nor does a move
        {"A\x1b[100BB", 101},                 // a move down, then a character
        {"A\x1b[50;1HB\x1b[10;1HC", 50},      // to row 50 and back to row 10
        {"A\r\r\r\nB\n\nC", 4},               // CR stays on its row, LF goes down one
        {std::string(170, '0') + "\r\n", 3},  // a long row wraps after each 80 columns
        {eighty + "\r\nB", 3},                // at once: the line end of a full row is a row of its own
        {eighty + "B", 2},
        {"\x1b[0;44;1;36m\x1b[2J A\r\n", 1},      // colours and the clear draw nothing
        {"\x1b[1;5HZ\x1b[99CY", 2},               // right past column 80: the next row
        {"\x1b[30BA\x1b[2JB", 31},                // the clear is taken as moving nowhere (ansilove: 1)
        {"\x1b[s\x1b[30BA\x1b[uB\x1b[10BC", 41},  // and so is the return (ansilove draws 31 rows)
        {"\x1b[20AA", 1},                         // a move up from the top
        {"\x1b[5\nB", 2},                         // a line feed in a sequence counts (ansilove: 1)
        {"\x1b[99999999999BA", 1'000'001},        // a parameter is held at a million (ansilove: 1)
    };
    for (const auto& [bytes, rows] : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(RowsOf(bytes), rows);
        EXPECT_EQ(RowsOf(bytes, 1), rows);  // however the bytes are split
        EXPECT_EQ(RowsOf(bytes, 3), rows);
    }
}

}  // namespace
