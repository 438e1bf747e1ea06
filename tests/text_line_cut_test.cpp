// The line reader tells when a line lost characters past its 255th: code page
// 437 bytes, UTF-8, tabs expanded, and a line longer than one read.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "text/text.h"

namespace {

// lineCut after each line of the text.
std::vector<bool> CutsOf(TextReader reader) {
    std::vector<bool> cuts;
    Str255 scratch;
    std::string_view line;
    while (NextTextLineView(reader, scratch, line) == ReadStatus::Line) cuts.push_back(reader.lineCut);
    return cuts;
}

TEST(LineCut, OnlyALineOfMoreThan255CharactersIsCut) {
    const std::string e = "\xC3\xA9";  // é, one character of two bytes
    std::string utf8Full, utf8Over;
    for (int i = 0; i < 255; ++i) utf8Full += e;
    utf8Over = utf8Full + e;
    const struct {
        const char* what;
        std::string text;
        bool expandTabs;
        std::vector<bool> cuts;
    } cases[] = {
        {"bytes",
         std::string(255, 'a') + "\r\n" + std::string(256, 'b') + "\r\nshort\r\n" + std::string(900, 'c'),
         false,
         {false, true, false, true}},
        {"unix line ends", std::string(300, 'a') + "\n" + std::string(255, 'b') + "\n", false, {true, false}},
        {"utf-8",
         utf8Full + "\n" + utf8Over + "\n" + "\xE2\x80\xA6" + std::string(253, 'd') + "\n",
         false,
         {false, true, true}},
        {"tabs",
         "\t" + std::string(247, 'a') + "\r\n\t" + std::string(248, 'a') + "\r\n" + std::string(250, 'a') + "\tb\r\n",
         true,
         {false, true, true}},
        {"a tab in BULLET.CFG stays one", "\t" + std::string(254, 'a') + "\r\n", false, {false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CutsOf(ReaderForText(c.text, {.expandTabs = c.expandTabs})), c.cuts) << c.what;
}

// A line far longer than the reader's buffer, through a pipe, then a short one.
TEST(LineCut, ALineLongerThanOneReadIsCutAndTheNextIsNot) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string text = std::string(200 * 1024, 'x') + "\r\nnext\r\n";
    const pid_t writer = fork();
    if (writer == 0) {
        close(ends[0]);
        _exit(WriteAll(ends[1], text) == 0 ? 0 : 1);
    }
    close(ends[1]);
    EXPECT_EQ(CutsOf(ReaderForFile(ends[0])), (std::vector<bool>{true, false}));
    close(ends[0]);
    int status = -1;
    waitpid(writer, &status, 0);
    EXPECT_EQ(status, 0);
}

}  // namespace
