// Viewing a file as a caller's DOS terminal draws it: paged before an unseen
// row would scroll off, and as text with colours where there is no terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <regex>
#include <string>
#include <unistd.h>

#include "console_private.h"
#include "example_fixture.h"

namespace {

std::string NumberedRows(int count) {
    std::string text;
    for (int row = 1; row <= count; ++row) text += "Row " + std::to_string(row) + "\r\n";
    return text;
}

// A console whose keys are the given bytes and whose host is /dev/null.
struct KeyedConsole {
    Console console;
    explicit KeyedConsole(const std::string& keys) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        EXPECT_EQ(write(fds[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
        close(fds[1]);
        console.inFd = fds[0];
        console.outFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    }
    ~KeyedConsole() {
        close(console.inFd);
        close(console.outFd);
    }
};

std::string PageRowText(const TextPage& page, int row) {
    std::string text;
    for (int column = 1; column <= kPageColumns; ++column) text += static_cast<char>(CellAt(page, column, row).character);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// 60 rows stop before row 1 scrolls off (row 25 written, unseen under the
// prompt), then 24 rows later before row 25 does; then the file ends.
TEST(ConsoleView, AFileLongerThanThePageStopsBeforeEveryUnseenRowScrollsOff) {
    struct Case {
        const char* keys;
        ViewEnd end;
    };
    for (const Case& test : {Case{"q", ViewEnd::Quit}, Case{"xq", ViewEnd::Quit}, Case{"x\x1b", ViewEnd::Quit},
                             Case{"xy", ViewEnd::Finished}}) {
        SCOPED_TRACE(test.keys);
        KeyedConsole keyed(test.keys);
        EXPECT_EQ(ViewPaged(keyed.console, NumberedRows(60), "NEWS.ANS"), test.end);
    }
    KeyedConsole keyed("xy");
    ViewPaged(keyed.console, NumberedRows(60), "NEWS.ANS");
    EXPECT_EQ(PageRowText(keyed.console.page, 1), "Row 37");
    EXPECT_EQ(PageRowText(keyed.console.page, 24), "Row 60");
}

TEST(ConsoleView, AFileThatFitsThePageNeverStops) {
    KeyedConsole keyed("");  // a pause would find no key and end the run
    EXPECT_EQ(ViewPaged(keyed.console, NumberedRows(24) + "Row 25", "NEWS.ANS"), ViewEnd::Finished);
    EXPECT_EQ(PageRowText(keyed.console.page, 25), "Row 25");
}

TEST(ConsoleView, WithoutATerminalEveryRowDrawnIsALineScrolledOffOnesIncluded) {
    std::string expected;
    for (int row = 1; row <= 60; ++row) expected += "Row " + std::to_string(row) + "\n";
    EXPECT_EQ(DrawnRowsText(NumberedRows(60)), expected);
}

TEST(ConsoleView, TheExampleAsTextIsThePagesRowsWithColourSequencesAlone) {
    const std::string bulletin = ExampleFile("BLTG");
    const std::string text = DrawnRowsText(bulletin);
    const std::regex sgr("\x1b\\[[0-9;]*m");
    EXPECT_EQ(std::regex_replace(text, std::regex("\x1b\\[[0-9;]*[A-Za-z]"), ""),
              std::regex_replace(text, sgr, ""));
    EXPECT_NE(text.find('\x1b'), std::string::npos);  // the bulletin's colours are there

    TextPage page;
    AnsiState ansi;
    FeedAnsi(page, ansi, bulletin);
    std::string glyphs;
    for (int row = 1; row <= kPageRows; ++row) {
        std::string line;
        for (int column = 1; column <= kPageColumns; ++column) line += GlyphUtf8(CellAt(page, column, row).character);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        glyphs += line + "\n";
    }
    const std::string plain = std::regex_replace(text, sgr, "");
    EXPECT_EQ(plain, glyphs.substr(0, plain.size()));
    EXPECT_EQ(glyphs.substr(plain.size()).find_first_not_of('\n'), std::string::npos);  // only empty rows left out
}

}  // namespace
