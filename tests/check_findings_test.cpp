// The findings as lines in the form compilers write them, the file's name
// and its bytes shown without a control byte, and what a file is meant to be
// by its name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check_private.h"

namespace {

TEST(CheckFindings, ALineNamesTheFileTheByteTheSeverityAndTheKind) {
    EXPECT_EQ(FindingLine("NEWS.ANS", {FindingKind::Wrap80, Severity::Warning, 3, 4, "row 3 fills column 80"}),
              "NEWS.ANS:3:4: warning: row 3 fills column 80 [wrap80]");
    EXPECT_EQ(FindingLine("NEWS.ANS", {FindingKind::ClearHome, Severity::Note, 1, 13, "a clear"}),
              "NEWS.ANS:1:13: note: a clear [clear-home]");
    EXPECT_EQ(FindingLine("art/NEWS.ANS", {FindingKind::Sauce, Severity::Note, 0, 0, "no record"}),
              "art/NEWS.ANS: note: no record [sauce]");
    const std::vector<std::pair<FindingKind, std::string_view>> kinds = {
        {FindingKind::Wide, "wide"},
        {FindingKind::Tall, "tall"},
        {FindingKind::Sequence, "sequence"},
        {FindingKind::LineEnd, "line-end"},
        {FindingKind::Encoding, "encoding"},
        {FindingKind::PlainEscape, "plain-escape"},
        {FindingKind::BoardCode, "board-code"},
        {FindingKind::Control, "control"},
    };
    for (const auto& [kind, name] : kinds) EXPECT_EQ(KindName(kind), name);
}

TEST(CheckFindings, ControlBytesAndBytesThatAreNotUtf8AreWrittenAsHex) {
    const Finding finding{FindingKind::Sauce, Severity::Warning, 0, 0, "m"};
    EXPECT_EQ(FindingLine("a\x1b[2Jb\xff\xc3\xa9\xc2\x85\x7f.ans", finding),
              "a\\x1b[2Jb\\xff\xc3\xa9\\xc2\\x85\\x7f.ans: warning: m [sauce]");
    EXPECT_EQ(Excerpt("\x1b[1;3\x0d\xb0m"), "ESC[1;3\\x0d\\xb0m");
    EXPECT_EQ(ControlName(0x0C), "FF (0Ch)");
    EXPECT_EQ(ControlName(0x7F), "DEL (7Fh)");
}

TEST(CheckFindings, AFileIsMeantPlainMonoOrColourByItsName) {
    const MeaningSuffixes none;
    const MeaningSuffixes config{"M", "A"};
    const std::vector<std::tuple<std::string, MeaningSuffixes, FileMeaning>> cases = {
        {"NEWS.ASC", none, FileMeaning::Plain},
        {"news.txt", none, FileMeaning::Plain},
        {"news.Msg", none, FileMeaning::Plain},
        {"NEWS.MON", none, FileMeaning::Mono},
        {"news.b&w", none, FileMeaning::Mono},
        {"NEWS.B&W", none, FileMeaning::Mono},
        {"NEWS.ANS", none, FileMeaning::Color},
        {"NEWS", none, FileMeaning::Color},
        {"NEWSA", config, FileMeaning::Plain},
        {"NEWSM", config, FileMeaning::Mono},
        {"NEWSa", config, FileMeaning::Color},
        {"NEWS.asc", config, FileMeaning::Plain},
        {"NEWS", MeaningSuffixes{"", ""}, FileMeaning::Color},
    };
    for (const auto& [name, suffixes, meaning] : cases) EXPECT_EQ(MeaningOf(name, suffixes), meaning) << name;
}

}  // namespace
