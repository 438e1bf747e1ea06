// Bounded texts, centring and padding, date and time texts, ANSI attributes,
// file probing, glyphs, the line reader and the switch of the SSE2 paths.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "run_files.h"

#include "text/simd.h"
#include "text/text.h"

namespace {

namespace fs = std::filesystem;

const std::string kEsc = "\x1b";

TEST(TextHelpers, CenterText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", std::string(40, ' ')},
        {"AB", std::string(39, ' ') + "AB"},
        {"ABC", std::string(39, ' ') + "ABC"},
        {std::string(78, 'x'), " " + std::string(78, 'x')},
        {std::string(79, 'x'), " " + std::string(79, 'x')},
        {std::string(80, 'x'), std::string(80, 'x')},
        {std::string(81, 'x'), std::string(81, 'x')},
        {std::string(255, 'x'), std::string(255, 'x')},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(CenterText(Str255(text)).ToString(), expected) << "length " << text.size();
}

TEST(TextHelpers, PadRight) {
    struct Case {
        std::string text;
        int width;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"", 40, std::string(40, ' ')},
        {"abc", 5, "abc  "},
        {"abc", 3, "abc"},
        {"abc", 0, "abc"},
        {std::string(80, 'x'), 75, std::string(80, 'x')},
        {"a", 255, "a" + std::string(254, ' ')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PadRight(Str255(c.text), c.width).ToString(), c.expected) << "\"" << c.text << "\" to " << c.width;
}

TEST(TextHelpers, ZeroPad) {
    struct Case {
        std::uint16_t n;
        int width;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {5, 2, "05"}, {123, 2, "123"}, {1993, 4, "1993"},   {0, 2, "00"},
        {0, 0, "0"},  {7, 4, "0007"},  {65535, 0, "65535"},
    };
    for (const Case& c : cases) EXPECT_EQ(ZeroPad(c.n, c.width).ToString(), c.expected) << c.n << " to " << c.width;
}

TEST(TextHelpers, AnsiAttr) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0x0F, kEsc + "[0;40;1;37m"}, {0x1F, kEsc + "[0;44;1;37m"}, {0x17, kEsc + "[0;44;37m"},
        {0x8E, kEsc + "[5;40;1;33m"}, {0x00, kEsc + "[0;40;30m"},   {0x4C, kEsc + "[0;41;1;31m"},
        {0x62, kEsc + "[0;43;32m"},   {0x70, kEsc + "[0;47;30m"},   {0x80, kEsc + "[5;40;30m"},
        {0xFF, kEsc + "[5;47;1;37m"},
    };
    for (const auto& [attribute, expected] : cases)
        EXPECT_EQ(AnsiAttr(static_cast<ScreenAttribute>(attribute)).ToString(), expected) << "attribute " << attribute;
}

TEST(TextHelpers, DateAndTimeTexts) {
    struct Case {
        int year, month, day, hour, minute, second;  // as std::tm counts them
        const char* date;
        const char* time;
    };
    for (const Case& c :
         {Case{93, 6, 4, 9, 5, 3, "07-04-1993", "09:05:03"}, Case{124, 11, 31, 23, 59, 59, "12-31-2024", "23:59:59"}}) {
        std::tm when{};
        when.tm_year = c.year;
        when.tm_mon = c.month;
        when.tm_mday = c.day;
        when.tm_hour = c.hour;
        when.tm_min = c.minute;
        when.tm_sec = c.second;
        EXPECT_EQ(DateTextOf(when).ToString(), c.date);
        EXPECT_EQ(TimeTextOf(when).ToString(), c.time);
    }
}

// Each form of the title row's date, ten characters, its fields zero-padded;
// a form is known only by its exact name.
TEST(TextHelpers, DateForms) {
    std::tm when{};
    when.tm_year = 93;
    when.tm_mon = 6;
    when.tm_mday = 4;
    struct Case {
        const char* name;
        DateForm form;
        const char* date;
    };
    for (const Case& c : {Case{"MM-DD-YYYY", DateForm::MonthDayYear, "07-04-1993"},
                          Case{"DD-MM-YYYY", DateForm::DayMonthYear, "04-07-1993"},
                          Case{"YYYY-MM-DD", DateForm::YearMonthDay, "1993-07-04"},
                          Case{"DD.MM.YYYY", DateForm::DayMonthYearDotted, "04.07.1993"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DateFormNamed(c.name), c.form);
        EXPECT_EQ(DateTextOf(when, c.form).ToString(), c.date);
    }
    for (const char* name : {"", "dd.mm.yyyy", "DD/MM/YYYY", "MM-DD-YY", "MM-DD-YYYY "})
        EXPECT_EQ(DateFormNamed(name), std::nullopt) << name;
}

TEST(Str255Rules, LongerTextsKeepTheirFirst255Characters) {
    const std::string head(200, 'a');
    const std::string tail = std::string(55, 'b') + "cut";
    Str255 s(head);
    s += tail;
    EXPECT_EQ(s.ToString(), head + std::string(55, 'b'));
    s += 'z';
    EXPECT_EQ(s.Length(), 255u);
    EXPECT_EQ(s.At(255), 'b');
    EXPECT_EQ(Str255(std::string(300, 'q')).ToString(), std::string(255, 'q'));
    EXPECT_EQ((Str255(head) + Str255(head)).ToString(), head + std::string(55, 'a'));
    EXPECT_EQ(Repeat('-', 300).Length(), 255u);
}

TEST(Str255Rules, SetOutsideTheLengthChangesNothing) {
    Str255 s("abc");
    s.Set(4, 'x');
    s.Set(0, 'x');
    s.Set(300, 'x');
    EXPECT_EQ(s.ToString(), "abc");
    EXPECT_EQ(s.At(4), '\0');
    EXPECT_EQ(s.At(0), '\0');
    s.Set(1, 'X');
    s.Set(3, 'Z');
    EXPECT_EQ(s.ToString(), "XbZ");
}

TEST(Str255Rules, PrefixTakesAtMostTheLength) {
    const Str255 s("abcdef");
    EXPECT_EQ(s.Prefix(0).ToString(), "");
    EXPECT_EQ(s.Prefix(3).ToString(), "abc");
    EXPECT_EQ(s.Prefix(6).ToString(), "abcdef");
    EXPECT_EQ(s.Prefix(500).ToString(), "abcdef");
}

TEST(TextHelpers, GlyphUtf8) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0xC9, "\xE2\x95\x94"},  // double down and right
        {0xCD, "\xE2\x95\x90"},  // double horizontal
        {0xBA, "\xE2\x95\x91"},  // double vertical
        {0xBC, "\xE2\x95\x9D"},  // double up and left
        {0xC4, "\xE2\x94\x80"},  // light horizontal
        {0xB3, "\xE2\x94\x82"},  // light vertical
        {0xDA, "\xE2\x94\x8C"},  // light down and right
        {0xB0, "\xE2\x96\x91"},  // light shade
        {0xE1, "\xC3\x9F"},      // sharp s
        {0x7F, "\xE2\x8C\x82"},  // house
        {0x01, "\xE2\x98\xBA"},  // smiling face
        {'A', "A"},
        {0x00, " "},
        {0xFF, " "},
    };
    for (const auto& [c, expected] : cases)
        EXPECT_EQ(GlyphUtf8(static_cast<std::uint8_t>(c)), expected) << "character " << c;
    EXPECT_EQ(Cp437FromUnicode(U'\u2554'), 0xC9);
    EXPECT_EQ(Cp437FromUnicode(U'\u2502'), 0xB3);
    EXPECT_EQ(Cp437FromUnicode(U'\u20AC'), -1);  // the euro sign has no place in the code page
}

// The one switch of the SSE2 paths follows the build's option, so that the
// portable build's tests run the portable paths and the default build's the
// SSE2 ones.
TEST(FastPaths, TheBuildsOptionChoosesTheSse2OrThePortablePaths) {
    EXPECT_EQ(kSse2Paths, PLACARDSMITH_WANTS_SSE2 == 1);
}

// A folder of its own for each test, open to every user, so that a probe run
// as an unprivileged user reaches the files.
class TempFolder : public FolderTest {
protected:
    std::string MakeFile(const std::string& name, const std::string& bytes, mode_t mode) {
        const std::string path = (dir / name).string();
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        EXPECT_EQ(close(fd), 0);
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        return path;
    }
};

// FileExists as the unprivileged user 65534 (root may open any file for
// writing); 1 true, 0 false, anything else a failed check.
int FileExistsUnprivileged(const std::string& path) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        _exit(FileExists(Str255(path)) ? 1 : 0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

using FileProbe = TempFolder;

TEST_F(FileProbe, OnlyAWritableRegularFileExists) {
    const std::string file = MakeFile("NEWS", "text\r\n", 0666);
    EXPECT_TRUE(FileExists(Str255(file)));
    EXPECT_FALSE(FileExists(Str255((dir / "MISSING").string())));
    EXPECT_FALSE(FileExists(Str255(dir.string())));
    const std::string fifo = (dir / "PIPE").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    EXPECT_FALSE(FileExists(Str255(fifo)));
}

TEST_F(FileProbe, ReadOnlyFileDoesNotExist) {
    const std::string writable = MakeFile("OPEN", "x", 0666);
    const std::string readOnly = MakeFile("LOCKED", "x", 0444);
    EXPECT_EQ(FileExistsUnprivileged(writable), 1);
    EXPECT_EQ(FileExistsUnprivileged(readOnly), 0);
}

TEST_F(FileProbe, LooksAtThePathWhole) {
    const std::string name(79 - dir.string().size() - 1, 'f');
    const std::string file = MakeFile(name, "x", 0666);
    ASSERT_EQ(file.size(), 79u);
    EXPECT_FALSE(FileExists(Str255(file + "EXTRA")));
    EXPECT_TRUE(FileExists(Str255(MakeFile(name + "EXTRA", "x", 0666))));
}

struct ReadOutcome {
    std::vector<std::string> lines;
    ReadStatus last;
};

ReadOutcome ReadAll(TextReader& reader) {
    ReadOutcome outcome;
    Str255 line;
    for (;;) {
        outcome.last = NextTextLine(reader, line);
        if (outcome.last != ReadStatus::Line) return outcome;
        outcome.lines.push_back(line.ToString());
    }
}

TEST(TextLineReader, LinesOfAText) {
    const std::string x300(300, 'x');
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\nb\nc\r\n", {"a", "b\nc"}},
        {"a\r\n\nb\r\n", {"a", "\nb"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\r\n\x1a"
         "b\r\n",
         {"a"}},
        {"ab\x1a"
         "cd\r\nef\r\n",
         {"ab"}},
        {"\x1a", {}},
        {"a\r\nlast", {"a", "last"}},
        {"", {}},
        {"\r\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {x300 + "\r\nb", {std::string(255, 'x'), "b"}},
        {x300 + "\x1a", {std::string(255, 'x')}},
        {std::string(255, 'y') + "\r\n", {std::string(255, 'y')}},
    };
    for (const auto& [text, expected] : cases) {
        TextReader reader = ReaderForText(text);
        const ReadOutcome outcome = ReadAll(reader);
        EXPECT_EQ(outcome.lines, expected) << "text of " << text.size() << " bytes";
        EXPECT_EQ(outcome.last, ReadStatus::End);
        Str255 line;
        EXPECT_EQ(NextTextLine(reader, line), ReadStatus::End) << "past the end";
    }
}

using TextFileReader = TempFolder;

// Reads the file at path through a descriptor, as the program reads its files.
ReadOutcome ReadFileLines(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    TextReader reader = ReaderForFile(fd);
    const ReadOutcome outcome = ReadAll(reader);
    EXPECT_EQ(close(fd), 0);
    return outcome;
}

TEST_F(TextFileReader, LinesRunOnAcrossTheReadChunks) {
    constexpr std::size_t kChunk = 64 * 1024;
    const std::string filler(100, 'f');
    std::string text;
    std::vector<std::string> expected;
    while (text.size() + 102 < kChunk - 1) {
        text += filler + "\r\n";
        expected.push_back(filler);
    }
    // The CR is the chunk's last byte and its LF the next chunk's first.
    const std::string split(kChunk - 1 - text.size(), 's');
    text += split + "\r\n";
    expected.push_back(split);
    ASSERT_EQ(text[kChunk - 1], '\r');
    // A long line across the next chunk boundary, cut at 255.
    while (text.size() + 102 < 2 * kChunk - 100) {
        text += filler + "\r\n";
        expected.push_back(filler);
    }
    text += std::string(400, 'L') + "\r\nlast";
    expected.push_back(std::string(255, 'L'));
    expected.push_back("last");

    const ReadOutcome outcome = ReadFileLines(MakeFile("BIG", text, 0644));
    EXPECT_EQ(outcome.last, ReadStatus::End);
    EXPECT_EQ(outcome.lines, expected);
}

TEST_F(TextFileReader, EmptyFileGivesNoLine) {
    const ReadOutcome outcome = ReadFileLines(MakeFile("EMPTY", "", 0644));
    EXPECT_TRUE(outcome.lines.empty());
    EXPECT_EQ(outcome.last, ReadStatus::End);
}

TEST_F(TextFileReader, ReadErrorIsReported) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    TextReader reader = ReaderForFile(fd);
    Str255 line;
    EXPECT_EQ(NextTextLine(reader, line), ReadStatus::Error);
    EXPECT_EQ(reader.error, EISDIR);
    EXPECT_EQ(NextTextLine(reader, line), ReadStatus::Error);
    ASSERT_EQ(close(fd), 0);
}

}  // namespace
