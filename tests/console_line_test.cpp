// The line editor on the page, with the keys of a script through a pipe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "console_private.h"

namespace {

class ConsoleLine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pipe(fds), 0);
        console.inFd = fds[0];
        console.outFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
        console.page.attribute = 0x0F;
    }
    void TearDown() override {
        close(fds[0]);
        close(fds[1]);
        close(console.outFd);
    }
    void Type(const std::string& keys) {
        ASSERT_EQ(write(fds[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    std::string Row(int row, int from, int to) const {
        std::string text;
        for (int column = from; column <= to; ++column)
            text += static_cast<char>(CellAt(console.page, column, row).character);
        return text;
    }
    void ExpectCursor(int column, int row) const {
        EXPECT_EQ(console.page.column, column);
        EXPECT_EQ(console.page.row, row);
    }

    int fds[2] = {-1, -1};
    Console console;
};

TEST_F(ConsoleLine, TypedCharactersAreEchoedInTheCurrentAttributeAndReturned) {
    MoveTo(console.page, 59, 10);
    Type("NEWS.TXT\r");
    EXPECT_EQ(ReadLine(console), Str255("NEWS.TXT"));
    EXPECT_EQ(Row(10, 59, 67), "NEWS.TXT ");
    EXPECT_EQ(CellAt(console.page, 59, 10).attribute, 0x0F);
    ExpectCursor(1, 11);
}

TEST_F(ConsoleLine, BackspaceInBothFormsTakesBackTheLastCharacterButNeverThePrompt) {
    MoveTo(console.page, 1, 5);
    WriteText(console.page, "Name: ");
    Type("abc\x7f\x08\x7f\x7f\x08xy\r");
    EXPECT_EQ(ReadLine(console), Str255("xy"));
    EXPECT_EQ(Row(5, 1, 9), "Name: xy ");
}

TEST_F(ConsoleLine, EscErasesTheWholeTypedLine) {
    MoveTo(console.page, 20, 3);
    Type("wrong name\x1bok\r");
    EXPECT_EQ(ReadLine(console), Str255("ok"));
    EXPECT_EQ(Row(3, 20, 31), "ok          ");
}

TEST_F(ConsoleLine, AtMostTheMaximumIsTaken) {
    MoveTo(console.page, 1, 1);
    Type(std::string(130, 'a') + "\r" + std::string(10, 'b') + "\r");
    EXPECT_EQ(ReadLine(console), Str255(std::string(126, 'a')));
    EXPECT_EQ(CellAt(console.page, 46, 2).character, 'a');  // the 126th
    EXPECT_EQ(CellAt(console.page, 47, 2).character, ' ');
    EXPECT_EQ(ReadLine(console, 4), Str255("bbbb"));
}

// Backspace follows a line back across the wrap at column 80, and across
// the scroll that the wrap on row 25 caused.
TEST_F(ConsoleLine, BackspaceFollowsTheLineBackAcrossTheWrapAndAScroll) {
    struct RowText {
        int row, from, to;
        const char* text;
    };
    struct Case {
        int column, row;  // where the typing starts
        const char* typed;
        const char* line;
        RowText kept;    // the line on the page
        RowText erased;  // what backspace left blank
        int cursorRow;   // the cursor's at column 1
    };
    for (const Case& c : {
             // X at column 80 had already moved the cursor to row 8.
             Case{78, 7, "abcde\x7f\x7f\x7fX\r", "abX", {7, 78, 80, "abX"}, {8, 1, 2, "  "}, 9},
             // b at column 80 of row 25 scrolled the page: a and b now stand on row 24.
             Case{79, 25, "abc\x7f\x7f\x7fZ\r", "Z", {24, 79, 80, "Z "}, {25, 1, 1, " "}, 25},
         }) {
        MoveTo(console.page, c.column, c.row);
        Type(c.typed);
        EXPECT_EQ(ReadLine(console), Str255(c.line));
        for (const RowText& r : {c.kept, c.erased}) EXPECT_EQ(Row(r.row, r.from, r.to), r.text) << c.typed;
        ExpectCursor(1, c.cursorRow);
    }
}

TEST_F(ConsoleLine, ExtendedAndControlKeysInsertNothing) {
    MoveTo(console.page, 1, 1);
    Type(
        std::string("\0\x48"
                    "a\x01\t\0\x4b"
                    "b\x03\xff\x80\r",
                    13));
    EXPECT_EQ(ReadLine(console), Str255("ab\xff\x80"));
    EXPECT_EQ(Row(1, 1, 5), "ab\xff\x80 ");
}

TEST_F(ConsoleLine, AScriptsLinesEndInCrLfOrLfAlone) {
    Type("first\r\nsecond\nthird\r\r\n");
    EXPECT_EQ(ReadLine(console), Str255("first"));
    EXPECT_EQ(ReadLine(console), Str255("second"));
    EXPECT_EQ(ReadLine(console), Str255("third"));
    EXPECT_EQ(ReadLine(console), Str255(""));
}

TEST_F(ConsoleLine, AnEmptyLineIsAccepted) {
    MoveTo(console.page, 62, 12);
    Type("\r");
    EXPECT_EQ(ReadLine(console), Str255(""));
    ExpectCursor(1, 13);
}

}  // namespace
