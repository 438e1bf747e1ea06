// The SAUCE record: its 128 bytes at the offsets of the format (version 00),
// and the reading of a file's record back.
#include <gtest/gtest.h>

#include <string>

#include "compose/compose.h"

namespace {

SauceFields Fields() {
    SauceFields fields;
    fields.title = "The Lighthouse BBS";
    fields.author = "Jane Doe";
    fields.group = "The Lighthouse BBS";
    fields.year = 2026;
    fields.month = 12;
    fields.day = 2;
    fields.fileSize = 0x01020304;
    fields.fileType = SauceFileType::Ansi;
    fields.rows = 300;
    return fields;
}

std::string Padded(const std::string& text, std::size_t width) { return text + std::string(width - text.size(), ' '); }

TEST(ComposeSauce, TheTrailerIsCtrlZAndTheRecordAtTheFormatsOffsets) {
    const std::string trailer = SauceTrailer(Fields());
    ASSERT_EQ(trailer.size(), 1 + 128u);
    EXPECT_EQ(trailer[0], '\x1a');
    const std::string record = trailer.substr(1);
    EXPECT_EQ(record.substr(0, 7), "SAUCE00");
    EXPECT_EQ(record.substr(7, 35), Padded("The Lighthouse BBS", 35));
    EXPECT_EQ(record.substr(42, 20), Padded("Jane Doe", 20));
    EXPECT_EQ(record.substr(62, 20), Padded("The Lighthouse BBS", 20));
    EXPECT_EQ(record.substr(82, 8), "20261202");
    EXPECT_EQ(record.substr(90, 4), std::string("\x04\x03\x02\x01", 4));  // file size, little-endian
    EXPECT_EQ(record[94], '\x01');                                        // data type: character
    EXPECT_EQ(record[95], '\x01');                                        // file type: ANSI
    EXPECT_EQ(record.substr(96, 2), std::string("\x50\x00", 2));          // 80 columns
    EXPECT_EQ(record.substr(98, 2), std::string("\x2c\x01", 2));          // 300 rows
    EXPECT_EQ(record.substr(100, 4), std::string(4, '\0'));
    EXPECT_EQ(record[104], '\0');    // no comments
    EXPECT_EQ(record[105], '\x02');  // 8-pixel letters, no iCE colours
    EXPECT_EQ(record.substr(106, 22), std::string("IBM VGA") + std::string(15, '\0'));
}

TEST(ComposeSauce, LongTextsAreCutToTheirFieldsAndThePlainFileIsAscii) {
    SauceFields fields = Fields();
    fields.title = Str255(std::string(40, 'T'));
    fields.author = Str255(std::string(25, 'A'));
    fields.group = Str255(std::string(21, 'G'));
    fields.fileType = SauceFileType::Ascii;
    const std::string record = SauceTrailer(fields).substr(1);
    ASSERT_EQ(record.size(), 128u);
    EXPECT_EQ(record.substr(7, 35), std::string(35, 'T'));
    EXPECT_EQ(record.substr(42, 20), std::string(20, 'A'));
    EXPECT_EQ(record.substr(62, 20), std::string(20, 'G'));
    EXPECT_EQ(record[95], '\0');
}

TEST(ComposeSauce, AFilesRecordIsReadBackWithoutItsPadding) {
    const SauceInfo info = FindSauce("rows\r\n" + SauceTrailer(Fields()));
    EXPECT_TRUE(info.found);
    EXPECT_EQ(info.title, "The Lighthouse BBS");
    EXPECT_EQ(info.author, "Jane Doe");
    EXPECT_EQ(info.group, "The Lighthouse BBS");
    EXPECT_EQ(info.date, "20261202");
    EXPECT_EQ(info.fileSize, 0x01020304u);
    EXPECT_EQ(info.dataType, 1);
    EXPECT_EQ(info.fileType, 1);
    EXPECT_EQ(info.typeInfo, (std::array<std::uint16_t, 4>{80, 300, 0, 0}));
    EXPECT_EQ(info.comments, 0);
    EXPECT_EQ(info.flags, 2);
    EXPECT_EQ(info.fontName, "IBM VGA");
    EXPECT_FALSE(FindSauce("a file without a record").found);
    EXPECT_FALSE(FindSauce(std::string(200, 'x')).found);
}

}  // namespace
