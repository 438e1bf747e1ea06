// The numeric lines of BULLET.CFG and the reading of the eleven lines.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "compose/compose.h"
#include "config/config.h"
#include "run_files.h"

namespace {

constexpr NumberFault kFine = NumberFault::None;
constexpr NumberFault kEmpty = NumberFault::Empty;
constexpr NumberFault kNotANumber = NumberFault::NotANumber;
constexpr NumberFault kBlankAfter = NumberFault::BlankAfter;
constexpr NumberFault kOutOfRange = NumberFault::OutOfRange;

struct NumberCase {
    std::string line;
    int maximum;
    NumberFault fault;
    int value = 0;  // when fine
};

TEST(ConfigNumber, FollowsTheNumberSyntaxAndRange) {
    const std::vector<NumberCase> cases = {
        // Blanks: leading ones allowed, none after the number, a tab never leading.
        {" 7", 7, kFine, 7},
        {"   12", 15, kFine, 12},
        {"7 ", 7, kBlankAfter},
        {"7\t", 7, kBlankAfter},
        {"16 \t ", 15, kBlankAfter},
        {"\t7", 7, kNotANumber},
        // Hexadecimal after "$", in either case, with leading zeros and a sign before it.
        {"$F", 15, kFine, 15},
        {"$f", 15, kFine, 15},
        {"$a", 15, kFine, 10},
        {"$10", 15, kOutOfRange},
        {"$00000000F", 15, kFine, 15},
        {"+$F", 15, kFine, 15},
        // What is not the syntax.
        {"$+F", 15, kNotANumber},
        {"$G", 15, kNotANumber},
        {"F", 15, kNotANumber},
        // Signs: a minus makes a number out of range, unless it is zero.
        {"-1", 15, kOutOfRange},
        {"-1", 4, kOutOfRange},
        {"-$1", 15, kOutOfRange},
        {"-0", 15, kFine, 0},
        // The range is 0 to the line's maximum.
        {"0", 7, kFine, 0},
        {"07", 7, kFine, 7},
        {"7", 7, kFine, 7},
        {"8", 7, kOutOfRange},
        {"15", 15, kFine, 15},
        {"16", 15, kOutOfRange},
        {"4", 4, kFine, 4},
        {"5", 4, kOutOfRange},
        // One sign, right before the digits.
        {"+3", 15, kFine, 3},
        {"+ 3", 15, kNotANumber},
        {"--1", 15, kNotANumber},
        // Nothing, or nothing but blanks, is empty; a sign or "$" alone is no number.
        {"", 15, kEmpty},
        {"   ", 15, kEmpty},
        {"$", 15, kNotANumber},
        {"+", 15, kNotANumber},
        {"-", 15, kNotANumber},
        {"+$", 15, kNotANumber},
        // Other ways of writing a number.
        {"0x1", 15, kNotANumber},
        {"1$", 15, kNotANumber},
        {"1 2", 15, kNotANumber},
        {"blue", 15, kNotANumber},
        // Numbers too large for any integer type (4294967303 is 2^32 + 7), and a long run of leading zeros.
        {"4294967303", 15, kOutOfRange},
        {"$100000007", 15, kOutOfRange},
        {std::string(255, '9'), 15, kOutOfRange},
        {"$" + std::string(254, 'F'), 15, kOutOfRange},
        {"-" + std::string(254, '9'), 15, kOutOfRange},
        {std::string(254, '0').append("7"), 7, kFine, 7},
    };
    for (const NumberCase& c : cases) {
        const ConfigNumber got = ParseConfigNumber(Str255(c.line), c.maximum);
        EXPECT_EQ(got.fault, c.fault) << "line \"" << c.line << "\" against 0-" << c.maximum;
        if (c.fault == kFine) {
            EXPECT_EQ(got.value, c.value) << "line \"" << c.line << "\"";
        }
    }
}

TEST(ConfigNumber, TheSixteenColourNamesGiveTheirNumbers) {
    const std::vector<std::pair<std::string, int>> names = {
        {"black", 0},      {"Blue", 1},         {" green", 2},      {"CYAN", 3},       {"red\t", 4},
        {"magenta", 5},    {"brown", 6},        {"light grey", 7},  {"light gray", 7}, {"dark grey", 8},
        {"Light Blue", 9}, {"light green", 10}, {"light cyan", 11}, {"light red", 12}, {"light magenta", 13},
        {"yellow", 14},    {"white", 15},       {"lightblue", -1},  {"blue 1", -1},    {"", -1},
        {"orange", -1}};
    for (const auto& [name, number] : names) EXPECT_EQ(ColorNumberNamed(Str255(name)), number) << name;
}

std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
}

const std::vector<std::string> kValidLines = {"1", "15", "7",         "$E",       "G",          "M",
                                              "A", "2",  "The Board", "Jane Doe", "Press a key"};

// Every one of the eleven values alike.
bool SameValues(const BulletinConfig& a, const BulletinConfig& b) {
    const auto values = [](const BulletinConfig& c) {
        return std::tie(c.backgroundColor, c.frameColor, c.textColor, c.highlightColor, c.colorSuffix, c.monoSuffix,
                        c.asciiSuffix, c.borderStyle, c.boardName, c.sysopName, c.scrollStopText);
    };
    return values(a) == values(b);
}

ConfigOutcome ParseText(const std::string& text) {
    TextReader reader = ReaderForText(text);
    return ParseConfig(reader, kBorderStyleCount);
}

TEST(ConfigFile, ElevenValidLinesFillEveryField) {
    const ConfigOutcome parse = ParseText(Lines(kValidLines));
    EXPECT_EQ(parse.problem, ConfigProblem::None);
    const BulletinConfig& c = parse.config;
    EXPECT_EQ(c.backgroundColor, 1);
    EXPECT_EQ(c.frameColor, 15);
    EXPECT_EQ(c.textColor, 7);
    EXPECT_EQ(c.highlightColor, 14);
    EXPECT_EQ(c.colorSuffix, Str255("G"));
    EXPECT_EQ(c.monoSuffix, Str255("M"));
    EXPECT_EQ(c.asciiSuffix, Str255("A"));
    EXPECT_EQ(c.borderStyle, 2);
    EXPECT_EQ(c.boardName, Str255("The Board"));
    EXPECT_EQ(c.sysopName, Str255("Jane Doe"));
    EXPECT_EQ(c.scrollStopText, Str255("Press a key"));
}

TEST(ConfigFile, EachNumericLineIsCheckedAgainstItsRange) {
    const std::vector<std::pair<std::size_t, std::string>> bad = {
        {0, "8"},  {1, "16"}, {2, "16"}, {3, "16"}, {7, std::to_string(kBorderStyleCount + 1)},
        {0, "-1"}, {7, "-1"}, {7, "1 "}};
    for (const auto& [index, value] : bad) {
        std::vector<std::string> lines = kValidLines;
        lines[index] = value;
        EXPECT_EQ(ParseText(Lines(lines)).badLine, static_cast<int>(index) + 1)
            << "\"" << value << "\" on line " << index + 1;
    }
}

// What a report needs of the bad line: the text as read, what the line holds,
// its range, what is wrong, and the colour a colour line names.
TEST(ConfigFile, TheBadLineIsDescribed) {
    struct Case {
        std::size_t index;
        std::string value;
        std::string_view holds;
        int maximum;
        NumberFault fault;
        int namedColor;
    };
    const std::vector<Case> cases = {
        {0, "white", "the background colour", 7, kNotANumber, 15},
        {1, "Blue", "the frame colour", 15, kNotANumber, 1},
        {2, "7 ", "the text colour", 15, kBlankAfter, -1},
        {3, "16", "the highlight colour", 15, kOutOfRange, -1},
        {7, "blue", "the border style", kBorderStyleCount, kNotANumber, -1},
        {7, "", "the border style", kBorderStyleCount, kEmpty, -1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = kValidLines;
        lines[c.index] = c.value;
        const ConfigOutcome parse = ParseText(Lines(lines));
        EXPECT_EQ(parse.problem, ConfigProblem::BadLine) << c.value;
        EXPECT_EQ(parse.badLine, static_cast<int>(c.index) + 1) << c.value;
        EXPECT_EQ(parse.bad.text, Str255(c.value));
        EXPECT_EQ(parse.bad.holds, c.holds) << c.value;
        EXPECT_EQ(parse.bad.maximum, c.maximum) << c.value;
        EXPECT_EQ(parse.bad.fault, c.fault) << c.value;
        EXPECT_EQ(parse.bad.namedColor, c.namedColor) << c.value;
    }
}

TEST(ConfigFile, FirstBadLineEndsTheReading) {
    std::vector<std::string> lines = kValidLines;
    lines[1] = "16";
    lines[3] = "99";
    TextReader reader = ReaderForText(Lines(lines));
    EXPECT_EQ(ParseConfig(reader, kBorderStyleCount).badLine, 2);
    Str255 next;
    ASSERT_EQ(NextTextLine(reader, next), ReadStatus::Line);
    EXPECT_EQ(next, Str255("7"));  // line 3 is still unread
}

TEST(ConfigFile, SevenLinesFailOnTheMissingStyle) {
    const std::vector<std::string> seven(kValidLines.begin(), kValidLines.begin() + 7);
    EXPECT_EQ(ParseText(Lines(seven)).badLine, 8);
    EXPECT_EQ(ParseText("1\r\n2\r\n3\r\n").badLine, 4);
    EXPECT_EQ(ParseText("").badLine, 1);
}

TEST(ConfigFile, EightLinesGiveEmptyNames) {
    const std::vector<std::string> eight(kValidLines.begin(), kValidLines.begin() + 8);
    for (const std::string& text : {Lines(eight), Lines(eight) + "\x1aThe Board\r\n"}) {
        const ConfigOutcome parse = ParseText(text);
        EXPECT_EQ(parse.badLine, 0);
        EXPECT_TRUE(parse.config.boardName.Empty());
        EXPECT_TRUE(parse.config.sysopName.Empty());
        EXPECT_TRUE(parse.config.scrollStopText.Empty());
    }
}

// A file saved by a Linux editor: LF line ends, UTF-8 names, converted to
// code page 437 as the bulletin needs them; tabs and the suffixes' bytes stay
// as they are.
TEST(ConfigFile, LinuxFileReadsAsItsDosForm) {
    std::vector<std::string> utf8 = kValidLines, dos = kValidLines;
    utf8[8] = "Caf\xC3\xA9 \xE2\x80\x94 Lumi\xC3\xA8re\tBBS";
    dos[8] = "Caf\x82 - Lumi\x8Are\tBBS";
    utf8[9] = "Jane \xE2\x86\x90 Doe";
    dos[9] = "Jane ? Doe";
    // A suffix is part of a file name: its bytes stay as they are.
    utf8[4] = dos[4] = ".\xC3\xA9t\xC3\xA9";
    const ConfigOutcome fromLinux = ParseText(Lines(utf8, "\n"));
    const ConfigOutcome crlf = ParseText(Lines(dos));
    ASSERT_EQ(fromLinux.problem, ConfigProblem::None);
    EXPECT_EQ(fromLinux.config.boardName, crlf.config.boardName);
    EXPECT_EQ(fromLinux.config.sysopName, crlf.config.sysopName);
    EXPECT_EQ(fromLinux.config.scrollStopText, crlf.config.scrollStopText);
    EXPECT_EQ(fromLinux.config.colorSuffix, Str255(".\xC3\xA9t\xC3\xA9"));
    EXPECT_EQ(fromLinux.config.highlightColor, 14);
}

TEST(ConfigFile, TextLinesKeepTheirBlanks) {
    std::vector<std::string> lines = kValidLines;
    lines[4] = " G ";
    lines[6] = "  ";
    lines[8] = "  The Board  ";
    const ConfigOutcome parse = ParseText(Lines(lines));
    EXPECT_EQ(parse.badLine, 0);
    EXPECT_EQ(parse.config.colorSuffix, Str255(" G "));
    EXPECT_EQ(parse.config.asciiSuffix, Str255("  "));
    EXPECT_EQ(parse.config.boardName, Str255("  The Board  "));
}

TEST(ConfigFile, LinesAfterTheEleventhAreIgnored) {
    std::vector<std::string> lines = kValidLines;
    lines.push_back("not a number");
    lines.push_back("99");
    const ConfigOutcome parse = ParseText(Lines(lines));
    EXPECT_EQ(parse.badLine, 0);
    EXPECT_EQ(parse.config.scrollStopText, Str255("Press a key"));
}

TEST(ConfigFile, CrAloneEndsALineAsCrLfDoes) {
    const ConfigOutcome crlf = ParseText(Lines(kValidLines));
    std::string alternating;
    for (std::size_t i = 0; i < kValidLines.size(); ++i) alternating += kValidLines[i] + (i % 2 == 0 ? "\r" : "\r\n");
    std::string unended = Lines(kValidLines, "\r");
    unended.pop_back();  // no line end after the last line
    for (const std::string& text : {Lines(kValidLines, "\r"), alternating, unended}) {
        const ConfigOutcome parse = ParseText(text);
        EXPECT_EQ(parse.badLine, 0);
        EXPECT_TRUE(SameValues(parse.config, crlf.config));
    }
}

TEST(ConfigFile, StyleZeroIsLeftForTheCaller) {
    std::vector<std::string> lines = kValidLines;
    lines[7] = "0";
    const ConfigOutcome parse = ParseText(Lines(lines));
    EXPECT_EQ(parse.badLine, 0);
    EXPECT_EQ(parse.config.borderStyle, 0);
}

TEST(ConfigFile, ReadErrorIsReportedWithItsErrno) {
    const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    TextReader reader = ReaderForFile(fd);
    const ConfigOutcome parse = ParseConfig(reader, kBorderStyleCount);
    EXPECT_EQ(parse.problem, ConfigProblem::ReadFailed);
    EXPECT_EQ(parse.error, EISDIR);
    EXPECT_EQ(parse.badLine, 0);
    ASSERT_EQ(close(fd), 0);
}

// BULLET.CFG from the current directory, opened as the run opens it: what
// it found, for the run to act on.
class ConfigFileInFolder : public ::testing::Test {
protected:
    static ConfigOutcome ReadConfig(int borderStyleCount, TextEncoding encoding = TextEncoding::Detect) {
        const int fd = open("BULLET.CFG", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        return ::ReadConfig(fd, borderStyleCount, encoding);
    }

    void SetUp() override {
        dir = FreshFolder("placard-config-");
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::filesystem::path previous;
};

// A folder cannot be opened as a file; a pipe, which opens, is no
// configuration, and is not waited for.
TEST_F(ConfigFileInFolder, NotARegularFileIsUnusableWithItsReason) {
    std::filesystem::create_directory("BULLET.CFG");
    const ConfigOutcome directory = ReadConfig(kBorderStyleCount);
    EXPECT_EQ(directory.problem, ConfigProblem::Unusable);
    EXPECT_EQ(directory.file.state, FileState::Unopenable);
    EXPECT_EQ(directory.file.error, EISDIR);
    std::filesystem::remove("BULLET.CFG");
    ASSERT_EQ(mkfifo("BULLET.CFG", 0600), 0);
    const ConfigOutcome pipe = ReadConfig(kBorderStyleCount);
    EXPECT_EQ(pipe.problem, ConfigProblem::Unusable);
    EXPECT_EQ(pipe.file.state, FileState::NotRegular);
}

TEST_F(ConfigFileInFolder, TheFirstBadLineIsNamed) {
    WriteFile("BULLET.CFG", "1\r\n15\r\n7 \r\n14\r\n");
    const ConfigOutcome read = ReadConfig(kBorderStyleCount);
    EXPECT_EQ(read.problem, ConfigProblem::BadLine);
    EXPECT_EQ(read.badLine, 3);
    EXPECT_EQ(read.bad.text, Str255("7 "));
    EXPECT_EQ(read.bad.fault, NumberFault::BlankAfter);
}

// The board name's two bytes pair into UTF-8 (U+037B, which has no form);
// the Cp437 choice reads them as the frame characters they are.
TEST_F(ConfigFileInFolder, TheEncodingChoiceDecidesHowBytesAreTaken) {
    std::vector<std::string> lines = kValidLines;
    lines[8] = "\xCD\xBB";
    WriteFile("BULLET.CFG", Lines(lines, "\n"));
    EXPECT_EQ(ReadConfig(kBorderStyleCount).config.boardName, Str255("?"));
    EXPECT_EQ(ReadConfig(kBorderStyleCount, TextEncoding::Detect).config.boardName, Str255("?"));
    const ConfigOutcome bytes = ReadConfig(kBorderStyleCount, TextEncoding::Cp437);
    ASSERT_EQ(bytes.problem, ConfigProblem::None);
    EXPECT_EQ(bytes.config.boardName, Str255("\xCD\xBB"));
    EXPECT_EQ(bytes.config.scrollStopText, Str255("Press a key"));
}

TEST_F(ConfigFileInFolder, StyleZeroDrawsOneOfTheBuiltInStyles) {
    std::vector<std::string> lines = kValidLines;
    lines[7] = "0";
    WriteFile("BULLET.CFG", Lines(lines));
    for (int run = 0; run < 20; ++run) {
        const ConfigOutcome read = ReadConfig(kBorderStyleCount);
        ASSERT_EQ(read.problem, ConfigProblem::None);
        EXPECT_GE(read.config.borderStyle, 1);
        EXPECT_LE(read.config.borderStyle, kBorderStyleCount);
    }
}

}  // namespace
