// The screens and prompts on the page model: the centred message row and its
// one-column-left start, the error, finish, "$" and self-check screens with
// what they leave on the page, and the Yes/No prompt fed from a pipe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "screen/screen.h"
#include "screen_private.h"

namespace {

// A console whose waits are instant, whose host output goes nowhere and whose
// keys come from a pipe holding the given bytes.
struct TestConsole {
    Console console;

    explicit TestConsole(std::string_view keys = {}) {
        console.sleep = [](int) {};
        console.outFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
        int fds[2];
        if (pipe(fds) != 0) std::abort();
        if (write(fds[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) std::abort();
        close(fds[1]);
        console.inFd = fds[0];
    }
    ~TestConsole() {
        close(console.outFd);
        close(console.inFd);
    }
};

std::string RowText(const TextPage& page, int row, int first = 1, int last = kPageColumns) {
    std::string text;
    for (int column = first; column <= last; ++column) text += static_cast<char>(CellAt(page, column, row).character);
    return text;
}

void ExpectRowAttribute(const TextPage& page, int row, ScreenAttribute attribute, int first = 1,
                        int last = kPageColumns) {
    for (int column = first; column <= last; ++column)
        EXPECT_EQ(CellAt(page, column, row).attribute, attribute) << "column " << column << ", row " << row;
}

// text at column `at` of the row, blanks elsewhere.
std::string Placed(std::string_view text, int at) {
    std::string row(kPageColumns, ' ');
    row.replace(static_cast<std::size_t>(at - 1), text.size(), text);
    return row.substr(0, kPageColumns);
}

struct CenteredCase {
    std::size_t length;
    int firstColumn;
};

TEST(WriteCenteredRow, StartsAtColumn40LessHalfTheLengthOrAtColumn1) {
    // 19 characters start at 31 where CenterText would start at 32; from 80
    // characters on the byte-sized column falls off the page (0, 255, 169).
    const CenteredCase cases[] = {{19, 31}, {0, 40}, {1, 40}, {2, 39}, {79, 1}, {80, 1}, {82, 1}, {255, 1}};
    for (const CenteredCase& c : cases) {
        TestConsole test;
        TextPage& page = test.console.page;
        const Str255 text = Repeat('x', c.length);
        WriteCenteredRow(test.console, 5, text);
        const int end = c.firstColumn + static_cast<int>(c.length);  // one past the last character
        EXPECT_EQ(page.column, (end - 1) % kPageColumns + 1) << c.length;
        EXPECT_EQ(page.row, 5 + (end - 1) / kPageColumns) << c.length;
        if (c.length > 0) {
            EXPECT_EQ(CellAt(page, c.firstColumn, 5).character, 'x') << c.length;
            if (c.firstColumn > 1) {
                EXPECT_EQ(CellAt(page, c.firstColumn - 1, 5).character, ' ') << c.length;
            }
        }
    }
    EXPECT_EQ(CenterText("Terminating Program").View().find_first_not_of(' ') + 1, 32u);
}

TEST(WriteCenteredRow, ClearsTheWholeRowInTheCurrentAttributeFirst) {
    TestConsole test;
    TextPage& page = test.console.page;
    MoveTo(page, 1, 7);
    WriteText(page, std::string(kPageColumns, '#'));
    page.attribute = 0x04;
    WriteCenteredRow(test.console, 7, "Terminating Program");
    EXPECT_EQ(RowText(page, 7), Placed("Terminating Program", 31));
    ExpectRowAttribute(page, 7, 0x04);
    EXPECT_EQ(RowText(page, 6), std::string(kPageColumns, ' '));
    EXPECT_EQ(RowText(page, 8), std::string(kPageColumns, ' '));
}

TEST(WriteCenteredRow, ALongTroubleMessageKeepsItsFirst80CharactersOnRow10) {
    TestConsole test;
    TextPage& page = test.console.page;
    page.attribute = 0x04;
    const std::string name = "VERY" + std::string(66, 'N') + "END";  // 73 characters
    const std::string message = "Trouble with " + name;              // 86 characters
    WriteCenteredRow(test.console, 10, Str255(message));
    EXPECT_EQ(RowText(page, 11, 1, 6), message.substr(80));  // wrapped onto row 11
    WriteCenteredRow(test.console, 11, "Terminating Program");
    EXPECT_EQ(RowText(page, 10), message.substr(0, 80));
    EXPECT_EQ(RowText(page, 11), Placed("Terminating Program", 31));
    ExpectRowAttribute(page, 10, 0x04);
    ExpectRowAttribute(page, 11, 0x04);
}

TEST(ShowFatalFileError, ShowsTheNameInRedAndLeavesTheCursorVisible) {
    const std::string name = "BULLETIN.TXT";
    TestConsole test;
    test.console.page.attribute = 0x1F;
    SetCursorVisible(test.console, false);
    ShowFatalFileError(test.console, Str255(name));
    const TextPage& page = test.console.page;
    EXPECT_EQ(RowText(page, 10), Placed("Trouble with " + name, 28));
    EXPECT_EQ(RowText(page, 11), Placed("Terminating Program", 31));
    ExpectRowAttribute(page, 10, 0x04);
    ExpectRowAttribute(page, 11, 0x04);
    // The screen was cleared in the attribute in force before the red one.
    for (const int row : {1, 9, 12, 25}) {
        EXPECT_EQ(RowText(page, row), std::string(kPageColumns, ' ')) << row;
        ExpectRowAttribute(page, row, 0x1F);
    }
    EXPECT_TRUE(page.cursorVisible);
}

TEST(ShowFatalFileError, ALongNameKeepsItsFirst80Characters) {
    const std::string name(100, 'Q');
    TestConsole test;
    ShowFatalFileError(test.console, Str255(name));
    const TextPage& page = test.console.page;
    EXPECT_EQ(RowText(page, 10), ("Trouble with " + name).substr(0, 80));
    EXPECT_EQ(RowText(page, 11), Placed("Terminating Program", 31));
    EXPECT_EQ(RowText(page, 12), std::string(kPageColumns, ' '));
}

TEST(ShowConfigError, ShowsItsTwoCentredLinesAndLeavesTheCursorOnRow25) {
    TestConsole test;
    test.console.page.attribute = 0x0F;
    SetCursorVisible(test.console, false);
    ShowConfigError(test.console, "BULLET.CFG");
    const TextPage& page = test.console.page;
    // 16 characters after 32 blanks, 42 characters after 19 blanks.
    EXPECT_EQ(RowText(page, 10), Placed("BULLET.CFG Error", 33));
    EXPECT_EQ(RowText(page, 11), Placed("Please make sure it is compleated properly", 20));
    for (int row = 1; row <= kPageRows; ++row) ExpectRowAttribute(page, row, 0x0F);
    EXPECT_EQ(page.column, 1);
    EXPECT_EQ(page.row, 25);
    EXPECT_TRUE(page.cursorVisible);
}

// The file the command line named (-c) is the one the screen names: 18
// characters after 31 blanks.
TEST(ShowConfigError, NamesTheConfigurationFileGiven) {
    TestConsole test;
    ShowConfigError(test.console, "cfg/NEWS.CFG");
    EXPECT_EQ(RowText(test.console.page, 10), Placed("cfg/NEWS.CFG Error", 32));
}

TEST(ShowAlteredNotice, SaysTheCopyWasRemoved) {
    TestConsole test;
    ShowAlteredNotice(test.console, true);
    const TextPage& page = test.console.page;
    EXPECT_NE(RowText(page, 10).find("found altered or infected"), std::string::npos);
    EXPECT_NE(RowText(page, 11).find("has been removed"), std::string::npos);
    EXPECT_TRUE(page.cursorVisible);
}

TEST(ShowAlteredNotice, ThatCouldNotRemoveTheCopyDoesNotClaimIt) {
    TestConsole test;
    ShowAlteredNotice(test.console, false);
    std::string screen;
    for (int row = 1; row <= kPageRows; ++row) screen += RowText(test.console.page, row);
    EXPECT_NE(screen.find("found altered or infected"), std::string::npos);
    EXPECT_NE(screen.find("could NOT be removed"), std::string::npos);
    EXPECT_EQ(screen.find("has been removed"), std::string::npos);
}

TEST(WaitForDollar, PromptsOnRow25InBrightWhiteOnBlueAndReadsUpToTheDollar) {
    TestConsole test("ab$c");
    TextPage& page = test.console.page;
    MoveTo(page, 1, 25);
    WriteText(page, std::string(kPageColumns - 1, '#'));
    WaitForDollar(test.console);
    // 33 blanks and the 15 characters: 48 cells repainted in 1Fh, the rest untouched.
    EXPECT_EQ(RowText(page, 25, 1, 48), Placed("\"$\" to continue", 34).substr(0, 48));
    ExpectRowAttribute(page, 25, 0x1F, 1, 48);
    EXPECT_EQ(RowText(page, 25, 49, 79), std::string(31, '#'));
    ExpectRowAttribute(page, 25, 0x07, 49, 80);
    EXPECT_EQ(page.attribute, 0x1F);
    EXPECT_EQ(ReadKey(test.console), 'c');  // nothing after the "$" was taken
}

TEST(ShowFinishScreen, WritesTheThreeCentredLinesFromRow10) {
    TestConsole test;
    TextPage& page = test.console.page;
    page.attribute = 0x1F;
    WriteText(page, "left over");
    ShowFinishScreen(test.console, "BLT");
    EXPECT_EQ(RowText(page, 9), std::string(kPageColumns, ' '));
    EXPECT_EQ(RowText(page, 10), Placed("BLT Files made!", 34));
    EXPECT_EQ(RowText(page, 11), Placed("Thank you for using", 32));
    EXPECT_EQ(RowText(page, 12), Placed("Placardsmith v1.1", 33));
    EXPECT_EQ(RowText(page, 13), std::string(kPageColumns, ' '));
    EXPECT_EQ(RowText(page, 1), std::string(kPageColumns, ' '));
    for (int row = 1; row <= kPageRows; ++row) ExpectRowAttribute(page, row, 0x1F);
    EXPECT_EQ(page.column, 1);
    EXPECT_EQ(page.row, 25);
}

TEST(ShowTitleScreen, CopiesTheImageAndKeepsCursorAndAttribute) {
    TestConsole test;
    TextPage& page = test.console.page;
    page.attribute = 0x0F;
    MoveTo(page, 12, 3);
    ShowTitleScreen(test.console);
    for (int row = 1; row <= kPageRows; ++row)
        for (int column = 1; column <= kPageColumns; ++column) {
            const std::size_t at = ImageOffset(column, row);
            ASSERT_EQ(CellAt(page, column, row), (Cell{TitleImage()[at], TitleImage()[at + 1]}))
                << "column " << column << ", row " << row;
        }
    EXPECT_EQ(page.attribute, 0x0F);
    EXPECT_EQ(page.column, 12);
    EXPECT_EQ(page.row, 3);
}

struct YesNoCase {
    std::string_view keys;
    char answer;
    char next;  // the key left unread after the answer
};

TEST(AskYesNo, TakesTheFirstYOrNInEitherCaseAndEchoesNothing) {
    const YesNoCase cases[] = {{"x\ry.", 'Y', '.'},
                               {"n.", 'N', '.'},
                               {"Y.", 'Y', '.'},
                               {"\x1b"
                                "abN y",
                                'N', ' '},
                               {"1yn", 'Y', 'n'}};
    for (const YesNoCase& c : cases) {
        TestConsole test(c.keys);
        EXPECT_EQ(AskYesNo(test.console), c.answer) << c.keys;
        EXPECT_EQ(ReadKey(test.console), c.next) << c.keys;
        for (int row = 1; row <= kPageRows; ++row) EXPECT_EQ(RowText(test.console.page, row), std::string(80, ' '));
    }
}

TEST(SetCursorVisible, HidesAndShowsTheCursor) {
    TestConsole test;
    SetCursorVisible(test.console, false);
    EXPECT_FALSE(test.console.page.cursorVisible);
    SetCursorVisible(test.console, true);
    EXPECT_TRUE(test.console.page.cursorVisible);
}

TEST(Beep, RingsTheHostTerminalsBell) {
    TestConsole test;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(test.console.outFd);
    test.console.outFd = fds[1];
    Present(test.console);
    char drained[65536];
    ASSERT_GT(read(fds[0], drained, sizeof drained), 0);  // the first frame
    Beep(test.console);
    close(fds[1]);
    test.console.outFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::string after;
    for (ssize_t got; (got = read(fds[0], drained, sizeof drained)) > 0;)
        after.append(drained, static_cast<std::size_t>(got));
    close(fds[0]);
    EXPECT_EQ(std::count(after.begin(), after.end(), '\a'), 1);
}

}  // namespace
