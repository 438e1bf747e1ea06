// The messages of standard error: the program's name before every line, and
// names shown without their control characters.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "messages.h"

namespace {

TEST(RunMessages, EveryLineStartsWithTheProgramsName) {
    EXPECT_EQ(MessageLines({"NEWS: cannot be opened", "BULLET.CFG: line 2"}),
              "placardsmith: NEWS: cannot be opened\nplacardsmith: BULLET.CFG: line 2\n");
    EXPECT_EQ(MessageLines({}), "");
    EXPECT_EQ(UsageErrorText("unknown option '-x'"), "placardsmith: unknown option '-x'\nTry 'placardsmith --help'.\n");
}

// The line written when memory ran out is made ahead; it is the line of its reason.
TEST(RunMessages, TheOutOfMemoryLineIsItsReasonsLine) {
    EXPECT_EQ(OutOfMemoryLine(), MessageLines({OutOfMemoryReason()}));
    EXPECT_EQ(OutOfMemoryLine(), "placardsmith: out of memory\n");
}

TEST(RunMessages, AFailedOperationNamesItsFileWithoutControlCharactersAndItsErrorNumber) {
    EXPECT_EQ(IoFailureMessage("bad\x1b]0;x\x07name", "read", 5),
              "bad?]0;x?name: read failed: error 5 (Input/output error)");
}

// The second argument turns the scroll-stop line on only as Y or y; any
// other than N, n or nothing is named, and so is every argument after it.
TEST(RunMessages, ArgumentsThatChangeNothingAreNoted) {
    const std::string off =
        " is not Y, so no scroll-stop line was appended: Y or y appends it, N, n or nothing leaves it out; a second "
        "text file needs a run of its own";
    const std::string once = ": a run makes the bulletin of one text file, so run the program once for each";
    struct Case {
        std::vector<std::string_view> operands;
        std::vector<std::string> notes;
    };
    const std::string longName(50, 'x');
    const std::string cutInUtf8 = std::string(39, 'x') + "\xC3\xA9t\xC3\xA9";
    for (const Case& test : {
             Case{{"NEWS"}, {}},
             Case{{"NEWS", "Y"}, {}},
             Case{{"NEWS", "y"}, {}},
             Case{{"NEWS", "N"}, {}},
             Case{{"NEWS", "n"}, {}},
             Case{{"NEWS", ""}, {}},
             Case{{"NEWS", "yes"}, {"the second argument \"yes\"" + off}},
             Case{{"NEWS", "RULES"}, {"the second argument \"RULES\"" + off}},
             Case{{"NEWS", "Y", "RULES"}, {"1 argument after the second was ignored (\"RULES\")" + once}},
             Case{{"NEWS", "RULES", "FAQ", "N"},
                  {"the second argument \"RULES\"" + off,
                   "2 arguments after the second were ignored (\"FAQ\", \"N\")" + once}},
             // Quoted as names are shown: at most 40 bytes, no UTF-8 character cut, no control character.
             Case{{"NEWS", longName}, {"the second argument \"" + longName.substr(0, 40) + "...\"" + off}},
             Case{{"NEWS", cutInUtf8}, {"the second argument \"" + std::string(39, 'x') + "...\"" + off}},
             Case{{"NEWS", "\x1b]0;x\x07"}, {"the second argument \"?]0;x?\"" + off}},
         }) {
        SCOPED_TRACE(test.operands.size() > 1 ? std::string(test.operands[1]) : "one");
        EXPECT_EQ(ArgumentNotes(test.operands), test.notes);
    }
    // Past ten, the list of ignored arguments ends in "...".
    std::vector<std::string_view> many = {"NEWS", "Y"};
    for (int i = 0; i < 12; ++i) many.push_back("A");
    EXPECT_EQ(ArgumentNotes(many),
              (std::vector<std::string>{"12 arguments after the second were ignored (\"A\", \"A\", \"A\", \"A\", "
                                        "\"A\", \"A\", \"A\", \"A\", \"A\", \"A\", ...)" +
                                        once}));
}

// A configuration file that ends before its eleventh line is taken, its
// missing lines empty, and the note says which ones, by number and content.
TEST(RunMessages, AShortConfigurationNamesItsMissingLines) {
    struct Case {
        int endsAfter;
        std::string note;  // after "NEWS.CFG: the file ends after line N, so "
    };
    for (const Case& test : {
             Case{8,
                  "lines 9 to 11, the board name, the SysOp name and the scroll-stop line, are missing and were "
                  "taken as empty; write them into the file, as empty lines if they are meant to be empty"},
             Case{9,
                  "lines 10 and 11, the SysOp name and the scroll-stop line, are missing and were taken as empty; "
                  "write them into the file, as empty lines if they are meant to be empty"},
             Case{10,
                  "line 11, the scroll-stop line, is missing and was taken as empty; write it into the file, as an "
                  "empty line if it is meant to be empty"},
         }) {
        ConfigOutcome outcome;
        outcome.endsAfter = test.endsAfter;
        EXPECT_EQ(ConfigNotes("NEWS.CFG", outcome),
                  (std::vector<std::string>{"NEWS.CFG: the file ends after line " + std::to_string(test.endsAfter) +
                                            ", so " + test.note}));
    }
    EXPECT_EQ(ConfigNotes("BULLET.CFG", ConfigOutcome{}), std::vector<std::string>{});
}

}  // namespace
