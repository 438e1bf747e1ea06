// A text read by pieces, as a flowed one is: a line of any length comes
// whole, in pieces, its tabs to the stops counted from its start.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "text/text.h"

namespace {

struct Pieced {
    std::vector<std::string> lines;
    std::vector<int> unknown;
    std::size_t longestUtf8Piece = 0;
};

Pieced ReadPieces(TextReader reader) {
    Pieced read;
    std::string_view piece;
    std::string line;
    int unknown = 0;
    while (NextTextPiece(reader, piece) == ReadStatus::Line) {
        line += piece;
        unknown += reader.unknownInLine;
        if (reader.utf8) read.longestUtf8Piece = std::max(read.longestUtf8Piece, piece.size());
        if (reader.lineGoesOn) continue;
        read.lines.push_back(line);
        read.unknown.push_back(unknown);
        line.clear();
        unknown = 0;
    }
    EXPECT_EQ(reader.error, 0);
    return read;
}

std::string Repeated(const std::string& text, int count) {
    std::string all;
    for (int i = 0; i < count; ++i) all += text;
    return all;
}

TEST(TextPieces, LongLinesComeWholeWithTheirTabsAtTheLinesStops) {
    const std::string e = "\xC3\xA9";         // é, 82h
    const std::string star = "\xE2\x98\x85";  // ★, no form: "?"
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
        std::vector<int> unknown;
    } cases[] = {
        {"code page 437", std::string(300, 'a') + "\r\n\r\nb\r\n", {std::string(300, 'a'), "", "b"}, {0, 0, 0}},
        {"code page 437, a tab past 255",
         std::string(299, 'a') + "\tb\r\n\tc",
         {std::string(299, 'a') + "     b", "        c"},
         {0, 0}},
        {"utf-8, a tab past 255 after characters of two bytes",
         Repeated(e, 301) + "\tx" + star + "\n" + e + "\n",
         {std::string(301, '\x82') + "   x?", "\x82"},
         {1, 0}},
        {"utf-8, characters without a form counted over the whole line",
         Repeated(star + "ab", 200) + "\n",
         {Repeated("?ab", 200)},
         {200}},
    };
    for (const auto& c : cases) {
        const Pieced read = ReadPieces(ReaderForText(c.text, {.expandTabs = true}));
        EXPECT_EQ(read.lines, c.lines) << c.what;
        EXPECT_EQ(read.unknown, c.unknown) << c.what;
        EXPECT_LE(read.longestUtf8Piece, 255u) << c.what;
    }
}

// A line far longer than the reader's buffer, through a pipe, comes whole,
// and the line after it as it is.
TEST(TextPieces, ALineLongerThanOneReadComesWhole) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string line = Repeated("word \xC3\xA9 ", 40 * 1024);
    const pid_t writer = fork();
    if (writer == 0) {
        close(ends[0]);
        _exit(WriteAll(ends[1], line + "\nnext\n") == 0 ? 0 : 1);
    }
    close(ends[1]);
    const Pieced read = ReadPieces(ReaderForFile(ends[0], {.expandTabs = true}));
    close(ends[0]);
    int status = -1;
    waitpid(writer, &status, 0);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(read.lines.size(), 2u);
    EXPECT_EQ(read.lines[0], Repeated("word \x82 ", 40 * 1024));
    EXPECT_EQ(read.lines[1], "next");
}

}  // namespace
