// The bulletin composer: the border styles and every row of a bulletin in
// its plain, mono and colour forms, as values; a body row's forms can also be
// composed straight into buffers the caller gives (ComposeBodyRows), which
// touches nothing else. Writing the rows to files is the run's business.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/config.h"
#include "text/text.h"

// The eleven box-drawing characters of a frame, by role. The cross belongs
// to every DOS style but no row draws it, so it is not kept.
struct BorderStyle {
    char horizontal;
    char vertical;
    char topLeft;
    char topTee;
    char topRight;
    char leftTee;
    char rightTee;
    char bottomLeft;
    char bottomTee;
    char bottomRight;
};

// The built-in styles, numbered from 1 as BULLET.CFG selects them. A new
// style is one more row here; the configuration's range, the random choice
// and the tests follow from the table.
inline constexpr std::array<BorderStyle, 4> kBorderStyles = {{
    // horizontal, vertical, top left, top tee, top right, left tee, right tee,
    // bottom left, bottom tee, bottom right
    {'\xCD', '\xBA', '\xC9', '\xCB', '\xBB', '\xCC', '\xB9', '\xC8', '\xCA', '\xBC'},  // 1 double
    {'\xC4', '\xB3', '\xDA', '\xC2', '\xBF', '\xC3', '\xB4', '\xC0', '\xC1', '\xD9'},  // 2 single
    {'\xCD', '\xB3', '\xD5', '\xD1', '\xB8', '\xC6', '\xB5', '\xD4', '\xCF', '\xBE'},  // 3 double across
    {'\xC4', '\xBA', '\xD6', '\xD2', '\xB7', '\xC7', '\xB6', '\xD3', '\xD0', '\xBD'},  // 4 double down
}};
inline constexpr int kBorderStyleCount = static_cast<int>(kBorderStyles.size());

// The characters of a text line that its body row holds; a longer line
// pushes the row's right edge out. One more character fills the row to
// column 80 exactly.
inline constexpr std::size_t kBodyTextWidth = 75;
inline constexpr std::size_t kFullRowTextWidth = kBodyTextWidth + 1;
// The rows above the first body row: the top border, the title row and the
// separator.
inline constexpr std::int64_t kHeaderRows = 3;

// The style of a number from 1 to kBorderStyleCount.
BorderStyle BuiltInStyle(int number);

// A row in its forms. Rows with a single form carry it in plain alone; mono is
// set only for the top border.
struct RowForms {
    Str255 plain;
    Str255 mono;
    Str255 color;
};

// AnsiAttr(backgroundColor * 16 + color): the "attribute of" a colour.
Str255 AttributeOf(const BulletinConfig& config, int color);

RowForms TopBorder(const BorderStyle& style, const BulletinConfig& config);
RowForms TitleRow(const BorderStyle& style, const BulletinConfig& config, const Str255& dateText,
                  const Str255& timeText);
Str255 SeparatorRow(const BorderStyle& style);
RowForms BodyRow(const BorderStyle& style, const BulletinConfig& config, const Str255& line);
// A body row's form as the bytes around its line: what stands before the
// line, and the padding of an empty line with what follows it, the colour
// sequences among them; a line's padding and what follows are the end of that
// trailer, from the line's length on. The row of an empty line is kept whole
// as well, in a block moved at once, the line then written over its blanks.
// Made once for a run, so that every body row is composed straight into the
// bytes of a file with no text of its own; BodyRow stays the rule the bytes
// follow.
struct BodyRowSpans {
    static constexpr std::size_t kMaxHead = 32;  // blank, frame colour, Vertical, text colour, blank
    static constexpr std::size_t kMaxTail = 16;  // frame colour, Vertical
    static constexpr std::size_t kEmptyRowBlock = 128;
    std::array<char, kMaxHead> head{};
    std::size_t headLength = 0;
    std::array<char, kBodyTextWidth + kMaxTail> trailer{};
    std::size_t trailerLength = 0;
    std::array<char, kEmptyRowBlock> emptyRow{};  // head and trailer, then zeros to the block's end
};
static_assert(BodyRowSpans::kMaxHead + kBodyTextWidth + BodyRowSpans::kMaxTail <= BodyRowSpans::kEmptyRowBlock,
              "an empty line's row fits in its block");
struct BodyRowLayout {
    BodyRowSpans plain;
    BodyRowSpans color;
    std::size_t longestFitting = 0;  // the longest line whose rows are not cut
};
BodyRowLayout BodyRowLayoutOf(const BorderStyle& style, const BulletinConfig& config);
// Where a body row is composed: its plain form at plain and at mono, its
// colour form at color, each with room for Str255::kMaxLength bytes, all of
// which the composition may write: the bytes of that room past a row's end
// are left undefined.
struct BodyRowPlaces {
    char* plain = nullptr;
    char* mono = nullptr;
    char* color = nullptr;
};
struct BodyRowLengths {
    std::size_t plain = 0;  // of the plain form, at plain and at mono
    std::size_t color = 0;
};
// Writes the forms of the body row of line (at most 255 characters), cut at
// 255 characters as BodyRow's forms are, and returns their lengths.
BodyRowLengths ComposeBodyRows(const BodyRowLayout& layout, std::string_view line, BodyRowPlaces at);

RowForms SysopRow(const BorderStyle& style, const BulletinConfig& config);
RowForms BoardRow(const BorderStyle& style, const BulletinConfig& config);
RowForms BottomBorder(const BorderStyle& style, const BulletinConfig& config);
RowForms BannerRow(const BorderStyle& style, const BulletinConfig& config);
Str255 UnderBannerRow(const BorderStyle& style);
RowForms ScrollStopLine(const BulletinConfig& config);

// The program's name and version with its blank as the hard space (character
// 255), so that the layout counts it as one word.
Str255 ProgramBanner();

// The SAUCE record (version 00) that BBS software and art viewers read from
// the last 128 bytes of a file, after a Ctrl-Z: what the file is, who made it,
// and how wide it is drawn.
enum class SauceFileType : std::uint8_t { Ascii = 0, Ansi = 1 };
struct SauceFields {
    Str255 title;   // cut to 35 characters
    Str255 author;  // cut to 20
    Str255 group;   // cut to 20
    int year = 1980;
    int month = 1;
    int day = 1;
    std::uint32_t fileSize = 0;  // the bytes before the Ctrl-Z
    SauceFileType fileType = SauceFileType::Ansi;
    std::uint16_t rows = 0;
};
inline constexpr std::size_t kSauceRecordBytes = 128;
// The Ctrl-Z, then the 128-byte record.
std::string SauceTrailer(const SauceFields& fields);

// A file's SAUCE record, as it stands: the texts without the blanks and NULs
// that pad them (the date's eight bytes whole), the numbers read
// little-endian; found is false when the file's last 128 bytes are not one.
struct SauceInfo {
    bool found = false;
    std::string title;
    std::string author;
    std::string group;
    std::string date;  // CCYYMMDD in a sound record
    std::uint32_t fileSize = 0;
    std::uint8_t dataType = 0;  // 1: a character file, whose fileType says which
    std::uint8_t fileType = 0;
    std::array<std::uint16_t, 4> typeInfo{};  // TInfo1-4: for a character file the width and the rows first
    std::uint8_t comments = 0;                // the lines of the COMNT block before the record
    std::uint8_t flags = 0;                   // TFlags
    std::string fontName;                     // TInfoS
};
SauceInfo FindSauce(std::string_view file);
