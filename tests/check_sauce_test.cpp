// The SAUCE record of a display file against its own rules and against what
// the file draws: a sound record gives no finding, and each field broken on
// its own gives one.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "check/check.h"
#include "compose/compose.h"

namespace {

// Two rows of a colour file, as a SAUCE record describes them.
const std::string kArt = "\x1b[1;33mHello\r\n\x1b[0mWorld\r\n";

SauceFields SoundFields(const std::string& art) {
    SauceFields fields;
    fields.title = "Hello";
    fields.author = "Jane Doe";
    fields.group = "The Lighthouse BBS";
    fields.year = 2026;
    fields.month = 2;
    fields.day = 28;
    fields.fileSize = static_cast<std::uint32_t>(art.size());
    fields.rows = 2;
    return fields;
}

std::vector<Finding> SauceFindings(const std::string& file) {
    const DisplayCheckPointer check = StartCheck(FileMeaning::Color);
    CheckPiece(*check, file);
    std::vector<Finding> found;
    for (const Finding& finding : FinishCheck(*check))
        if (finding.kind == FindingKind::Sauce) found.push_back(finding);
    return found;
}

// The art with a sound record, the record's bytes changed by change.
std::string WithRecord(const std::function<void(std::string& record)>& change, const std::string& art = kArt,
                       std::uint16_t rows = 2) {
    SauceFields fields = SoundFields(art);
    fields.rows = rows;
    std::string trailer = SauceTrailer(fields);
    std::string record = trailer.substr(1);
    change(record);
    return art + "\x1a" + record;
}

void Set(std::string& record, std::size_t at, std::string_view bytes) { record.replace(at, bytes.size(), bytes); }
std::string Word(std::uint16_t value) { return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)}; }

TEST(CheckSauce, ASoundRecordGivesNoFindingAndNoneGivesANote) {
    EXPECT_TRUE(SauceFindings(WithRecord([](std::string&) {})).empty());
    const std::vector<Finding> none = SauceFindings(kArt);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].severity, Severity::Note);
    EXPECT_EQ(none[0].line, 0u);
}

TEST(CheckSauce, EachFieldBrokenOnItsOwnIsAWarning) {
    struct Broken {
        std::string name;
        std::string file;
        std::string says;  // a part of the first finding's message
        std::size_t count = 1;
    };
    const std::string sound = WithRecord([](std::string&) {});
    const std::vector<Broken> cases = {
        {"a version other than 00", WithRecord([](std::string& r) { Set(r, 5, "01"); }), "version is \"01\""},
        {"a record one byte before its place", sound + "\n", "129 bytes before"},
        {"no Ctrl-Z before it", kArt + sound.substr(kArt.size() + 1), "no Ctrl-Z"},
        {"comments counted, none there", WithRecord([](std::string& r) { r[104] = 2; }), "counts 2 comment lines"},
        {"a comment block not counted", kArt + "\x1a" + "COMNT" + std::string(64, 'c') + sound.substr(kArt.size() + 1),
         "COMNT block of 1 lines", 2},  // and FileSize, which does not count the block the readers take as data
        {"a date with dashes", WithRecord([](std::string& r) { Set(r, 82, "2026-2-1"); }), "the date \"2026-2-1\""},
        {"a date that is no day", WithRecord([](std::string& r) { Set(r, 82, "20260230"); }), "not a date"},
        {"a wrong size", WithRecord([](std::string& r) { r[90] = 1; }), "FileSize is"},
        {"a data type other than character", WithRecord([](std::string& r) { r[94] = 5; }),
         "DataType is 5 (BinaryText)"},
        {"an unknown file type", WithRecord([](std::string& r) { r[95] = 12; }), "FileType 12"},
        {"ASCII holding escapes", WithRecord([](std::string& r) { r[95] = 0; }), "FileType is 0 (ASCII)"},
        {"a width of 0", WithRecord([](std::string& r) { Set(r, 96, Word(0)); }), "width (TInfo1) is 0"},
        {"a width of 132 for rows of 80", WithRecord([](std::string& r) { Set(r, 96, Word(132)); }), "is 132"},
        {"a wrong count of rows", WithRecord([](std::string& r) { Set(r, 98, Word(3)); }), "counts 3 rows"},
        {"an unused flag", WithRecord([](std::string& r) { r[105] = 0x22; }), "bits 5-7"},
        {"letter spacing 11", WithRecord([](std::string& r) { r[105] = 0x06; }), "letter spacing"},
        {"aspect ratio 11", WithRecord([](std::string& r) { r[105] = 0x18; }), "aspect ratio"},
        {"an unknown font", WithRecord([](std::string& r) { Set(r, 106, std::string("Comic Sans\0", 11)); }),
         "\"Comic Sans\""},
        {"an IBM font of no code page",
         WithRecord([](std::string& r) { Set(r, 106, std::string("IBM VGA 999\0", 12)); }), "\"IBM VGA 999\""},
    };
    for (const Broken& c : cases) {
        const std::vector<Finding> found = SauceFindings(c.file);
        ASSERT_FALSE(found.empty()) << c.name;
        EXPECT_EQ(found[0].severity, Severity::Warning) << c.name;
        EXPECT_NE(found[0].message.find(c.says), std::string::npos) << c.name << ": " << found[0].message;
        EXPECT_EQ(found.size(), c.count) << c.name << ": " << found.back().message;
    }
}

TEST(CheckSauce, TheListedFontsCommentsAndEitherCountOfWrappedRowsAreSound) {
    for (const std::string font :
         {"IBM VGA 437", "IBM EGA43 850", "IBM VGA50", "Amiga Topaz 1+", "C64 PETSCII shifted"})
        EXPECT_TRUE(
            SauceFindings(WithRecord([&](std::string& r) { Set(r, 106, font + std::string(1, '\0')); })).empty())
            << font;
    // A comment block of two lines, counted.
    const std::string counted = WithRecord([](std::string& r) { r[104] = 2; });
    const std::string withComments = kArt + "\x1a" + "COMNT" + std::string(128, 'c') + counted.substr(kArt.size() + 1);
    EXPECT_TRUE(SauceFindings(withComments).empty());
    // A row that fills column 80, then ends: two rows, or three on DOS-style terminals.
    const std::string wrapped = std::string(80, 'A') + "\r\nB\r\n";
    for (const std::uint16_t rows : {2, 3})
        EXPECT_TRUE(SauceFindings(WithRecord([](std::string&) {}, wrapped, rows)).empty()) << rows;
    EXPECT_FALSE(SauceFindings(WithRecord([](std::string&) {}, wrapped, 4)).empty());
    // Art 100 columns wide: its record saying so, or 80, which the wrap at
    // column 80 makes of it, is sound; 90 is neither.
    const std::string wide = std::string(100, 'A') + "\r\n";
    EXPECT_TRUE(SauceFindings(WithRecord([](std::string& r) { Set(r, 96, Word(100)); }, wide, 2)).empty());
    EXPECT_TRUE(SauceFindings(WithRecord([](std::string&) {}, wide, 2)).empty());
    EXPECT_FALSE(SauceFindings(WithRecord([](std::string& r) { Set(r, 96, Word(90)); }, wide, 2)).empty());
}

}  // namespace
