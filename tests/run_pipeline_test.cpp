// The pipeline in-process: every file whole, byte for byte, and the exact
// bytes sent to the console device.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "compose/compose.h"
#include "run/run.h"
#include "example_config.h"
#include "example_fixture.h"
#include "run_files.h"

namespace {

namespace fs = std::filesystem;

// Whether text has the shape of pattern, where each '9' stands for a digit.
bool HasShape(const std::string& text, const std::string& pattern) {
    // Equal lengths come first, because the loop uses one index for both strings.
    if (text.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // A '9' accepts any digit and every other character must match itself, so "99:99:99" takes
        // "12:34:56" but not "12-34-56".
        if (pattern[i] == '9' ? !digit : text[i] != pattern[i]) return false;
    }
    return true;
}

std::string Bytes(unsigned char c, std::size_t n = 1) { return std::string(n, static_cast<char>(c)); }
std::string Blanks(std::size_t n) { return std::string(n, ' '); }

// Runs the pipeline inside the test process, in a folder of the test's own. Pauses return at once,
// console output goes to /dev/null, and the preview bytes are gathered in a string that tests can
// compare.
class PipelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = FreshFolder("placard-pipeline-");
        // The current folder belongs to the whole process, so it is saved before the change and
        // put back in TearDown.
        previous = fs::current_path();
        // From here on, relative names such as "BLT" and "BLTA" mean files in the test's folder,
        // both for the tests and for the run.
        fs::current_path(dir);
        console.sleep = [](int) {};
        console.outFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    }
    void TearDown() override {
        close(console.outFd);
        // The process leaves the folder before the next line removes it, so later tests do not
        // start in a folder that is gone.
        fs::current_path(previous);
        fs::remove_all(dir);
    }
    TextNotes Run(const BulletinJob& job) {
        // The callback appends and nothing clears preview, so a test that runs two jobs and
        // compares the preview must empty it in between.
        return RunBulletin(console, config, BuiltInStyle(1), job, [this](std::string_view bytes) { preview += bytes; });
    }

    fs::path dir;
    fs::path previous;
    Console console;
    // Built with the fixture, before SetUp changes the current folder; each test has its own copy.
    BulletinConfig config = ExampleConfig();
    std::string preview;
};

TEST_F(PipelineTest, RoutesEveryRowOfTheExampleToItsStreams) {
    WriteFile("BLT", ExampleFile("BLT"));
    Run(JobFromArguments("BLT", "Y", config));

    const std::string plain = ReadFile("BLTA");
    // The date and time are the run's own; take them from the title row.
    ASSERT_GT(plain.size(), 200u);
    // Skips the top border and its CR LF, giving the offset of the title row's first character.
    // The date fills offsets 2 to 11 of that row and the time 70 to 77.
    const std::size_t title = plain.find("\r\n") + 2;
    const std::string date = plain.substr(title + 2, 10);
    const std::string time = plain.substr(title + 70, 8);
    EXPECT_TRUE(HasShape(date, "99-99-9999")) << date;
    EXPECT_TRUE(HasShape(time, "99:99:99")) << time;

    // The date and time read from the plain file mask all the outputs, so a file or preview
    // stamped with another second would keep its digits and fail the comparison.
    EXPECT_EQ(Masked(plain, date, time), ExampleFile("BLTA"));
    EXPECT_EQ(Masked(ReadFile("BLTM"), date, time), ExampleFile("BLTM"));
    EXPECT_EQ(Masked(ReadFile("BLTG"), date, time), ExampleFile("BLTG"));
    EXPECT_EQ(Masked(preview, date, time), ExamplePreview());
    EXPECT_EQ(ReadFile("BLT"), ExampleFile("BLT"));
}

TEST_F(PipelineTest, ScrollStopOffEndsWithTheUnderBannerRow) {
    WriteFile("BLT", "");
    Run(JobFromArguments("BLT", "", config));
    const std::string ascii = ReadFile("BLTA");
    const std::string under = Blanks(31) + Bytes(0xC8) + Bytes(0xCD, 17) + Bytes(0xBC) + "\r\n";
    // Without this check a shorter file would make the unsigned subtraction below wrap round, and
    // substr would throw instead of the test failing plainly.
    ASSERT_GE(ascii.size(), under.size());
    EXPECT_EQ(ascii.substr(ascii.size() - under.size()), under);
    // An empty text: header, footer and banner rows only.
    EXPECT_EQ(std::count(ascii.begin(), ascii.end(), '\n'), 8);
}

TEST_F(PipelineTest, BodyRowsFollowTheDosLineRules) {
    // CR LF, CR alone, a lone LF inside a line, Ctrl-Z ending the text early.
    WriteFile("BLT", "one\r\ntwo\rthree\nfour\r\n\x1alost\r\n");
    Run(JobFromArguments("BLT", "", config));
    const std::string ascii = ReadFile("BLTA");
    const std::string V = Bytes(0xBA);
    // Between the frame characters stand one blank and 75 columns of text: "one" takes 3, so 72
    // blanks follow.
    EXPECT_NE(ascii.find(" " + V + " one" + Blanks(72) + V + "\r\n"), std::string::npos);
    EXPECT_NE(ascii.find(" " + V + " two" + Blanks(72) + V + "\r\n"), std::string::npos);
    // The lone LF stays in the row and counts as a character: "three", LF and "four" make 10,
    // which leaves 65 blanks.
    EXPECT_NE(ascii.find(" " + V + " three\nfour" + Blanks(65) + V + "\r\n"), std::string::npos);
    EXPECT_EQ(ascii.find("lost"), std::string::npos);
    // Eight fixed rows (top border, title, separator, sysop, board, bottom border, banner,
    // under-banner) plus three body rows. CRs are counted because the LF kept inside the third
    // body row would make a count of LFs one too high.
    EXPECT_EQ(std::count(ascii.begin(), ascii.end(), '\r'), 8 + 3);
}

// "═╗" in code page 437 is CD BB, which pairs into UTF-8 (U+037B, without a
// form); the job's Cp437 choice takes the bytes, and still reads Unix lines
// and expands tabs.
TEST_F(PipelineTest, TheJobsEncodingChoiceDecidesHowTheTextIsTaken) {
    WriteFile("BLT", "\xCD\xBB\n\tx\n");
    const std::string V = Bytes(0xBA);
    BulletinJob job = JobFromArguments("BLT", "", config);
    EXPECT_EQ(job.encoding, TextEncoding::Detect);
    const TextNotes detected = Run(job);
    // The two bytes were taken as one character and became a single "?", so 74 blanks fill the 75
    // columns; read as bytes below, they take two columns and leave 73.
    EXPECT_NE(ReadFile("BLTA").find(" " + V + " ?" + Blanks(74) + V + "\r\n"), std::string::npos);
    EXPECT_EQ(detected.unknownCharacters, 1);

    job.encoding = TextEncoding::Cp437;
    const TextNotes asBytes = Run(job);
    const std::string ascii = ReadFile("BLTA");
    EXPECT_NE(ascii.find(" " + V + " \xCD\xBB" + Blanks(73) + V + "\r\n"), std::string::npos);
    // The tab at the start of the line becomes 8 blanks; with the "x" that is 9 columns, and 66
    // remain.
    EXPECT_NE(ascii.find(" " + V + " " + Blanks(8) + "x" + Blanks(66) + V + "\r\n"), std::string::npos);
    EXPECT_EQ(asBytes.unknownCharacters, 0);
}

// The notes count the characters written as "?" and the lines past the
// frame, after conversion and tab expansion, and name the lines.
TEST_F(PipelineTest, NotesCountWhatTheTextLost) {
    const std::string arrow = "\xE2\x86\x90";  // ←, no form
    WriteFile("BLT", "fine\n" + arrow + " x " + arrow + "\n" + std::string(75, 'x') + "\n" + std::string(10, '\t') +
                         "\n\xCE\xB2 " + std::string(76, 'y') + "\n");
    const TextNotes notes = Run(JobFromArguments("BLT", "", config));
    EXPECT_EQ(notes.unknownCharacters, 3);
    EXPECT_EQ(notes.unknownLines.count, 2);
    EXPECT_EQ(notes.unknownLines.first, (std::vector<std::int64_t>{2, 5}));
    EXPECT_EQ(notes.longLines.count, 2);
    EXPECT_EQ(notes.longLines.first, (std::vector<std::int64_t>{4, 5}));
}

// Every noted line is counted, and the first ten of each kind are named,
// however many there are: here long lines and cut ones, every third line.
TEST_F(PipelineTest, NotesNameTheFirstTenLinesOfAKindAndCountThemAll) {
    std::string text;
    for (int line = 1; line <= 60; ++line)
        text += line % 3 == 0 ? std::string(line % 2 == 0 ? 300 : 80, 'x') + "\n" : "short\n";
    WriteFile("BLT", text);
    const TextNotes notes = Run(JobFromArguments("BLT", "", config));
    EXPECT_EQ(notes.longLines.count, 10);
    EXPECT_EQ(notes.longLines.first, (std::vector<std::int64_t>{3, 9, 15, 21, 27, 33, 39, 45, 51, 57}));
    EXPECT_EQ(notes.cutLines.count, 10);
    EXPECT_EQ(notes.cutLines.first, (std::vector<std::int64_t>{6, 12, 18, 24, 30, 36, 42, 48, 54, 60}));
    std::string many;
    for (int line = 1; line <= 25; ++line) many += std::string(80, 'x') + "\n";
    WriteFile("BLT", many);
    const TextNotes manyNotes = Run(JobFromArguments("BLT", "", config));
    EXPECT_EQ(manyNotes.longLines.count, 25);
    EXPECT_EQ(manyNotes.longLines.first, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

// A line of 76 characters fills its row to column 80 exactly, which --check
// warns of; a line with an escape sequence reaches the mono and plain files too.
TEST_F(PipelineTest, NotesNameTheRowsThatFillColumn80AndTheLinesWithEscapes) {
    // The fourth line fills 76 characters once its tab is expanded.
    WriteFile("BLT", std::string(76, 'x') + "\n\x1b[1mbold\x1b[0m\n" + std::string(77, 'y') + "\n" +
                         std::string(70, 'z') + "\tabcd\n");
    const TextNotes notes = Run(JobFromArguments("BLT", "", config));
    EXPECT_EQ(notes.fullRowLines.first, (std::vector<std::int64_t>{1, 4}));
    EXPECT_EQ(notes.longLines.first, (std::vector<std::int64_t>{3}));
    EXPECT_EQ(notes.escapeLines.first, (std::vector<std::int64_t>{2}));
    EXPECT_NE(ReadFile("BLTA").find("\x1b[1mbold"), std::string::npos);
    // An escape past the first block the reader reads, and one across two blocks.
    std::string text;
    for (int line = 0; line < 2000; ++line) text += std::string(40, 'a') + "\r\n";
    text.resize(64 * 1024 - 1);
    WriteFile("BLT", text + "\x1b[m\r\n" + text + "\r\n\x1b[m\r\n");
    EXPECT_EQ(Run(JobFromArguments("BLT", "", config)).escapeLines.first, (std::vector<std::int64_t>{1561, 3123}));
}

// Where two texts first differ, for a failure that does not print megabytes.
std::string FirstDifference(const std::string& got, const std::string& expected) {
    // The form with both end iterators stops at the end of the shorter text, so neither is read
    // past its end when the lengths differ.
    const auto [at, _] = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    const std::size_t offset = static_cast<std::size_t>(at - got.begin());
    // Reaching the end of got is not enough: "ab" against "abc" stops at byte 2 and must still be
    // reported, hence the comparison of sizes.
    if (offset == got.size() && got.size() == expected.size()) return "";
    return "first difference at byte " + std::to_string(offset) + " of " + std::to_string(got.size()) + " (expected " +
           std::to_string(expected.size()) + ")";
}

// Lines of every length from 0 to 255, some 14 blocks of each file: every
// file is the rows that the row functions make, in order, wherever a row
// meets a block's edge, and the preview is the colour file's bytes up to the
// end of the footer, then the console's colours set back to white on black.
TEST_F(PipelineTest, ALargeTextIsEveryRowInOrderAcrossTheBlocks) {
    std::string text;
    std::vector<Str255> lines;
    for (int i = 0; i < 6000; ++i) {
        // 7 and 256 share no factor, so any 256 lines in a row have every length from 0 to 255
        // once. Line i = 37 has 259 % 256 = 3 letters, each an 'l'.
        const std::string line(static_cast<std::size_t>(i * 7 % 256), static_cast<char>('a' + i % 26));
        text += line + "\r\n";
        lines.emplace_back(line);
    }
    WriteFile("BLT", text);
    Run(JobFromArguments("BLT", "Y", config));
    const std::string plain = ReadFile("BLTA");
    const std::size_t title = plain.find("\r\n") + 2;
    ASSERT_GT(plain.size(), title + 78);

    // Must be the style that the fixture's Run passes, or the expected rows would differ from the
    // files.
    const BorderStyle style = BuiltInStyle(1);
    std::string expectedPlain, expectedMono, expectedColor;
    const auto put = [&](const Str255& plainRow, const Str255& monoRow, const Str255& colorRow) {
        expectedPlain += plainRow.ToString() + "\r\n";
        expectedMono += monoRow.ToString() + "\r\n";
        expectedColor += colorRow.ToString() + "\r\n";
    };
    const RowForms top = TopBorder(style, config);
    // Only the top border is expected in a mono form of its own; for the rows below, the mono file
    // is expected to hold the plain form.
    put(top.plain, top.mono, top.color);
    const RowForms titleRow =
        TitleRow(style, config, Str255(plain.substr(title + 2, 10)), Str255(plain.substr(title + 70, 8)));
    put(titleRow.plain, titleRow.plain, titleRow.color);
    const Str255 separator = SeparatorRow(style);
    put(separator, separator, separator);
    for (const Str255& line : lines) {
        const RowForms row = BodyRow(style, config, line);
        put(row.plain, row.plain, row.color);
    }
    for (const RowForms& row :
         {SysopRow(style, config), BoardRow(style, config), BottomBorder(style, config), BannerRow(style, config)})
        put(row.plain, row.plain, row.color);
    const Str255 under = UnderBannerRow(style);
    put(under, under, under);
    // Taken before the scroll-stop line is added to expectedColor, since the preview ends without
    // that line.
    const std::string expectedPreview = expectedColor + AnsiAttr(0x0F).ToString() + "\r\n";
    const RowForms stop = ScrollStopLine(config);
    put(stop.plain, stop.plain, stop.color);

    // Makes sure the text still spans more than 14 blocks of 65536 bytes; with a smaller one the
    // comparisons could pass without rows crossing block edges.
    ASSERT_GT(expectedColor.size(), 14u * 65536);
    EXPECT_EQ(FirstDifference(plain, expectedPlain), "");
    EXPECT_EQ(FirstDifference(ReadFile("BLTM"), expectedMono), "");
    EXPECT_EQ(FirstDifference(ReadFile("BLTG"), expectedColor), "");
    EXPECT_EQ(FirstDifference(preview, expectedPreview), "");
}

// The three files and the preview of a run, each with the run's own date
// and time masked.
std::vector<std::string> MaskedRun(const std::string& base, const std::string& preview) {
    const std::string plain = ReadFile(base + "A");
    const std::size_t title = plain.find("\r\n") + 2;
    const std::string date = plain.substr(title + 2, 10);
    const std::string time = plain.substr(title + 70, 8);
    return {Masked(plain, date, time), Masked(ReadFile(base + "M"), date, time),
            Masked(ReadFile(base + "G"), date, time), Masked(preview, date, time)};
}

// --wrap: a text as a Linux editor writes it (UTF-8, LF, a paragraph a line)
// and as a DOS editor does (code page 437, CR LF, a tab) make, in every file
// and the preview, the bulletin whose lines are the rows the rules give: a
// paragraph filled to 75 characters, a blank line, a list item hanging under
// its first word, a line after a tab kept as it stands, a marker that is none.
TEST_F(PipelineTest, WrapMakesTheBulletinOfTheFlowedRows) {
    const std::string linuxText =
        "Welcome to the caf\xC3\xA9 board! Paragraphs are one long line each, as nano writes them, and the bulletin "
        "flows them into its frame.\n\nRules:\n- Be kind to the other callers, and post each message in one "
        "conference only.\n- No warez \xE2\x80\x94 *really*.  \n\tcode   stays\n1234. is no item\n";
    const std::string dosText =
        "Welcome to the caf\x82 board! Paragraphs are one long line each, as nano writes them, and the bulletin flows "
        "them into its frame.\r\n\r\nRules:\r\n- Be kind to the other callers, and post each message in one "
        "conference only.\r\n- No warez - *really*.\r\n\tcode   stays\r\n1234. is no item\r\n";
    const std::string rows =
        "Welcome to the caf\x82 board! Paragraphs are one long line each, as nano\r\n"
        "writes them, and the bulletin flows them into its frame.\r\n"
        "\r\n"
        "Rules:\r\n"
        "- Be kind to the other callers, and post each message in one conference\r\n"
        "  only.\r\n"
        "- No warez - *really*.\r\n"
        "        code   stays\r\n"
        "1234. is no item\r\n";
    for (const char* scrollStop : {"", "Y"}) {
        WriteFile("ROWS", rows);
        preview.clear();
        Run(JobFromArguments("ROWS", scrollStop, config));
        const std::vector<std::string> expected = MaskedRun("ROWS", preview);
        for (const std::string& text : {linuxText, dosText}) {
            WriteFile("BLT", text);
            BulletinJob job = JobFromArguments("BLT", scrollStop, config);
            job.wrap = true;
            preview.clear();
            const TextNotes notes = Run(job);
            EXPECT_EQ(MaskedRun("BLT", preview), expected) << (text == dosText ? "DOS" : "Linux") << scrollStop;
            EXPECT_EQ(notes.longLines.count + notes.cutLines.count + notes.unknownCharacters, 0);
        }
    }
}

// --wrap's notes name the text's own lines: a kept line that pushes the
// frame out, one cut at 255, a character without a form in a paragraph's
// second line, an escape sequence in a line that flows into a row begun
// above it.
TEST_F(PipelineTest, WrapNotesNameTheTextsOwnLines) {
    WriteFile("BLT", "para \xE2\x98\x85\n\x1b[1mbold\n    " + std::string(80, 'k') + "\n\n    " +
                         std::string(260, 'c') + "\n");
    BulletinJob job = JobFromArguments("BLT", "", config);
    job.wrap = true;
    const TextNotes notes = Run(job);
    EXPECT_TRUE(notes.flowed);
    EXPECT_EQ(notes.unknownCharacters, 1);
    EXPECT_EQ(notes.unknownLines.first, std::vector<std::int64_t>{1});
    EXPECT_EQ(notes.escapeLines.first, std::vector<std::int64_t>{2});
    EXPECT_EQ(notes.longLines.first, std::vector<std::int64_t>{3});
    EXPECT_EQ(notes.cutLines.first, std::vector<std::int64_t>{5});
    EXPECT_EQ(notes.fullRowLines.count, 0);
}

TEST(NoteTextsTest, OneLineForEachNoteInTheSysOpsWords) {
    TextNotes notes;
    EXPECT_TRUE(NoteTexts("NEWS", notes).empty());
    notes.unknownCharacters = 2;
    notes.unknownLines = {2, {4, 9}};
    notes.longLines = {3, {12, 13, 30}};
    EXPECT_EQ(NoteTexts("NEWS", notes),
              (std::vector<std::string>{
                  "NEWS: 2 characters have no code page 437 form and were written as \"?\" (lines 4, 9)",
                  "NEWS: 3 lines are longer than 75 characters and push the frame out (lines 12, 13, 30); --wrap flows "
                  "them into the frame"}));
    notes.unknownCharacters = 1;
    notes.unknownLines = {1, {7}};
    notes.longLines = {1, {8}};
    EXPECT_EQ(NoteTexts("a\x1b"
                        "b",
                        notes),
              (std::vector<std::string>{"a?b: 1 character has no code page 437 form and was written as \"?\" (line 7)",
                                        "a?b: 1 line is longer than 75 characters and pushes the frame out (line 8); "
                                        "--wrap flows it into the frame"}));
    notes.unknownCharacters = 0;
    notes.longLines = {};
    notes.fullRowLines = {1, {4}};
    notes.escapeLines = {2, {2, 9}};
    EXPECT_EQ(NoteTexts("NEWS", notes),
              (std::vector<std::string>{
                  "NEWS: 1 line is 76 characters long, so its row of the bulletin files (line 7) reaches column 80, "
                  "and DOS-style terminals show a blank row after it (line 4)",
                  "NEWS: 2 lines hold escape sequences, which the mono and plain files carry as they are, though a "
                  "plain file is meant to have none (lines 2, 9)"}));
    notes.fullRowLines = {2, {4, 6}};
    notes.escapeLines = {};
    EXPECT_EQ(NoteTexts("NEWS", notes),
              (std::vector<std::string>{"NEWS: 2 lines are 76 characters long, so their rows of the bulletin files "
                                        "(lines 7, 9) reach column 80, and DOS-style terminals show a blank row after "
                                        "each (lines 4, 6)"}));
    notes.fullRowLines = {};
    notes.longLines = {12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
    EXPECT_EQ(
        NoteTexts("NEWS", notes),
        (std::vector<std::string>{"NEWS: 12 lines are longer than 75 characters and push the frame out "
                                  "(lines 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, ...); --wrap flows them into the frame"}));
    notes.longLines = {};
    notes.cutLines = {1, {3}};
    EXPECT_EQ(NoteTexts("NEWS", notes),
              (std::vector<std::string>{
                  "NEWS: 1 line is longer than 255 characters and was cut (line 3); --wrap flows it into the frame"}));
    // Flowed, a long line is one kept as it stands.
    notes.flowed = true;
    notes.longLines = {2, {5, 9}};
    EXPECT_EQ(NoteTexts("NEWS", notes),
              (std::vector<std::string>{"NEWS: 2 lines are longer than 75 characters and push the frame out (lines 5, "
                                        "9); they start with four blanks or a tab, which keep a line as it stands",
                                        "NEWS: 1 line is longer than 255 characters and was cut (line 3); it starts "
                                        "with four blanks or a tab, which keep a line as it stands"}));
}

TEST(JobFromArgumentsTest, ScrollStopOnlyForYAlone) {
    const BulletinConfig config = ExampleConfig();
    const struct {
        const char* argument;
        bool scrollStop;
    } cases[] = {{"", false}, {"y", true}, {"Y", true}, {"yes", false}, {"N", false}, {"YY", false}};
    // "yes" and "YY" show that the whole argument is compared, not just its first letter.
    for (const auto& c : cases)
        EXPECT_EQ(JobFromArguments("BLT", c.argument, config).scrollStop, c.scrollStop) << c.argument;
}

TEST(JobFromArgumentsTest, PathsAreTheNamePlusEachSuffix) {
    BulletinConfig config = ExampleConfig();
    config.colorSuffix = ".ANS";
    // An empty suffix leaves the name as it is, so monoPath equals inputPath; the blanks in the
    // next suffix are kept, not trimmed.
    config.monoSuffix = "";
    config.asciiSuffix = " x ";
    const BulletinJob job = JobFromArguments("NEWS", "", config);
    EXPECT_EQ(job.inputPath, Str255("NEWS"));
    EXPECT_EQ(job.baseName, Str255("NEWS"));
    EXPECT_EQ(job.colorPath, Str255("NEWS.ANS"));
    EXPECT_EQ(job.monoPath, Str255("NEWS"));
    EXPECT_EQ(job.asciiPath, Str255("NEWS x "));
}

}  // namespace
