// The messages of standard error: the program's name before every line, and
// names shown without their control characters.
#include <gtest/gtest.h>

#include "messages.h"

namespace {

TEST(RunMessages, EveryLineStartsWithTheProgramsName) {
    EXPECT_EQ(MessageLines({"NEWS: cannot be opened", "BULLET.CFG: line 2"}),
              "placardsmith: NEWS: cannot be opened\nplacardsmith: BULLET.CFG: line 2\n");
    EXPECT_EQ(MessageLines({}), "");
    EXPECT_EQ(UsageErrorText("unknown option '-x'"), "placardsmith: unknown option '-x'\nTry 'placardsmith --help'.\n");
}

TEST(RunMessages, AFailedOperationNamesItsFileWithoutControlCharactersAndItsErrorNumber) {
    EXPECT_EQ(IoFailureMessage("bad\x1b]0;x\x07name", "read", 5),
              "bad?]0;x?name: read failed: error 5 (Input/output error)");
}

}  // namespace
