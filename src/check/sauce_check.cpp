// The SAUCE record checked against its own rules (version 00: "SAUCE00" 128
// bytes from the end, the comment block it counts before it, a Ctrl-Z before
// both) and against what the file draws. A sound record gives no finding.
#include <algorithm>

#include "check_private.h"
#include "compose/compose.h"

namespace {

constexpr std::string_view kRecordId = "SAUCE";
constexpr std::string_view kVersion = "00";
constexpr std::string_view kCommentId = "COMNT";
constexpr std::uint8_t kCharacterData = 1;
constexpr std::uint8_t kAsciiFile = 0;

// The data types and a character file's types, by their numbers.
constexpr std::array<std::string_view, 9> kDataTypes = {
    "None", "Character", "Bitmap", "Vector", "Audio", "BinaryText", "XBin", "Archive", "Executable",
};
constexpr std::array<std::string_view, 9> kCharacterTypes = {
    "ASCII", "ANSi", "ANSiMation", "RIP script", "PCBoard", "Avatar", "HTML", "Source", "TundraDraw",
};

// The fonts the SAUCE standard names; the IBM ones also with a blank
// and a code page after them.
constexpr std::string_view kIbmFonts[] = {"IBM VGA", "IBM VGA50", "IBM VGA25G", "IBM EGA", "IBM EGA43"};
constexpr std::string_view kCodePages[] = {
    "437", "720", "737", "775", "819", "850", "852", "855", "857", "858", "860", "861", "862", "863",
    "864", "865", "866", "869", "872", "KAM", "MAZ", "MIK", "667", "790", "867", "895", "991",
};
constexpr std::string_view kOtherFonts[] = {
    "Amiga Topaz 1",         "Amiga Topaz 1+",      "Amiga Topaz 2",      "Amiga Topaz 2+",
    "Amiga P0T-NOoDLE",      "Amiga MicroKnight",   "Amiga MicroKnight+", "Amiga mOsOul",
    "C64 PETSCII unshifted", "C64 PETSCII shifted", "Atari ATASCII",
};

bool IsListedFont(std::string_view font) {
    const auto in = [](std::string_view name, const auto& names) {
        return std::find(std::begin(names), std::end(names), name) != std::end(names);
    };
    if (in(font, kIbmFonts) || in(font, kOtherFonts)) return true;
    const std::size_t blank = font.rfind(' ');
    return blank != std::string_view::npos && in(font.substr(0, blank), kIbmFonts) &&
           in(font.substr(blank + 1), kCodePages);
}

bool IsDate(std::string_view date) {
    if (date.size() != 8 || !std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const auto number = [&](std::size_t at, std::size_t digits) {
        int value = 0;
        for (std::size_t i = at; i < at + digits; ++i) value = value * 10 + (date[i] - '0');
        return value;
    };
    const int year = number(0, 4);
    const int month = number(4, 2);
    const int day = number(6, 2);
    constexpr std::array<int, 12> kDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month < 1 || month > 12 || day < 1) return false;
    return day <= (month == 2 && !leap ? 28 : kDays[static_cast<std::size_t>(month - 1)]);
}

bool EndsWithRecord(std::string_view tail) {
    return tail.size() >= kSauceRecordBytes &&
           tail.substr(tail.size() - kSauceRecordBytes, kRecordId.size()) == kRecordId;
}

// The index in the tail where a comment block of lines lines would start
// before the record; npos when the tail is too short to hold it.
std::size_t CommentBlockAt(std::string_view tail, std::size_t lines) {
    const std::size_t bytes = kSauceRecordBytes + kCommentId.size() + kCommentLineBytes * lines;
    return tail.size() < bytes ? std::string_view::npos : tail.size() - bytes;
}

bool HoldsCommentBlock(std::string_view tail, std::size_t lines) {
    const std::size_t at = CommentBlockAt(tail, lines);
    return at != std::string_view::npos && tail.substr(at, kCommentId.size()) == kCommentId;
}

std::uint8_t CountedComments(std::string_view tail) {
    constexpr std::size_t kCommentsAt = 104;  // the Comments field, in the record
    return static_cast<std::uint8_t>(tail[tail.size() - kSauceRecordBytes + kCommentsAt]);
}

void Warn(FindingList& findings, std::string message) {
    Report(findings, FindingKind::Sauce, Severity::Warning, {}, [&] { return "SAUCE: " + std::move(message); });
}

// The record's texts without control bytes: the ones of the file shown as \xHH.
std::string Shown(std::string_view field) { return "\"" + Excerpt(field) + "\""; }

std::string Name(std::uint8_t number, const std::array<std::string_view, 9>& names) {
    return std::to_string(number) + (number < names.size() ? " (" + std::string(names[number]) + ")" : "");
}

// The width and the rows against what the file draws.
void CheckExtent(FindingList& findings, const SauceInfo& record, const Display& display) {
    // 80 stands for rows past column 80 too: art that goes on across the
    // wrap at column 80 is drawn 80 wide (its rows have wide findings).
    const std::uint64_t width = record.typeInfo[0];
    if (display.widest <= kScreenColumns && width != kScreenColumns)
        Warn(findings, "the width (TInfo1) is " + std::to_string(width) +
                           " columns, where every row fits 80: readers draw the file that wide; make it 80");
    else if (display.widest > kScreenColumns && width != kScreenColumns && width < display.widest)
        Warn(findings, "the width (TInfo1) is " + std::to_string(width) + " columns, but the widest row has " +
                           std::to_string(display.widest) + ": readers cut or wrap it");
    // A row that fills column 80, then ends, is followed by a blank row on
    // DOS-style terminals alone: either count of rows is sound.
    const std::uint64_t rows = record.typeInfo[1];
    const std::uint64_t unwrapped = display.rows - display.wrappedBlankRows;
    if (rows == display.rows || rows == unwrapped) return;
    std::string drawn = std::to_string(display.rows);
    if (unwrapped != display.rows) drawn += " (" + std::to_string(unwrapped) + " where terminals wait to wrap)";
    Warn(findings, "the record counts " + std::to_string(rows) + " rows (TInfo2), but the file draws " + drawn);
}

void CheckFlagsAndFont(FindingList& findings, const SauceInfo& record) {
    constexpr std::uint8_t kUnusedBits = 0xE0;
    if ((record.flags & kUnusedBits) != 0)
        Warn(findings, "TFlags is " + HexByte(record.flags) + ": its bits 5-7 are unused and must be 0");
    if (((record.flags >> 1) & 3) == 3) Warn(findings, "TFlags gives the letter spacing as 11, which is invalid");
    if (((record.flags >> 3) & 3) == 3) Warn(findings, "TFlags gives the aspect ratio as 11, which is invalid");
    if (!record.fontName.empty() && !IsListedFont(record.fontName))
        Warn(findings, "the font (TInfoS) " + Shown(record.fontName) +
                           " is none of the names the SAUCE standard lists, such as \"IBM VGA\": readers fall "
                           "back to a font of their own");
}

// The fields of a record of version 00 whose comment block, if any, starts
// at blockAt in the file.
void CheckFields(FindingList& findings, const SauceInfo& record, std::uint64_t blockAt, bool ctrlZBefore,
                 const Display& display) {
    if (!IsDate(record.date)) Warn(findings, "the date " + Shown(record.date) + " is not a date written CCYYMMDD");
    const std::uint64_t data = ctrlZBefore ? blockAt - 1 : blockAt;
    if (record.fileSize != data)
        Warn(findings, "FileSize is " + std::to_string(record.fileSize) + " bytes, but " + std::to_string(data) +
                           " stand before the record");
    if (record.dataType != kCharacterData) {
        Warn(findings, "DataType is " + Name(record.dataType, kDataTypes) +
                           ", not 1 (Character): readers do not draw the file as text");
        return;
    }
    if (record.fileType >= kCharacterTypes.size()) {
        Warn(findings, "FileType " + std::to_string(record.fileType) + " is no type of a character file");
        return;
    }
    if (record.fileType == kAsciiFile && display.escapes)
        Warn(findings, "FileType is 0 (ASCII), but the file holds escape sequences, which readers then show as text");
    // RIP scripts, HTML and source code give TInfo and TFlags meanings of their own.
    constexpr std::array<bool, 9> kDrawnAsText = {true, true, true, false, true, true, false, false, true};
    if (kDrawnAsText[record.fileType]) CheckExtent(findings, record, display);
    if (record.fileType <= 2) CheckFlagsAndFont(findings, record);
}

}  // namespace

std::uint64_t RecordStart(std::string_view tail, std::uint64_t size) {
    if (!EndsWithRecord(tail)) return size;
    const std::uint8_t comments = CountedComments(tail);
    if (comments > 0 && HoldsCommentBlock(tail, comments)) return size - (tail.size() - CommentBlockAt(tail, comments));
    return size - kSauceRecordBytes;
}

void CheckSauce(FindingList& findings, std::string_view tail, std::uint64_t size, std::uint64_t firstCtrlZ,
                const Display& display) {
    if (!EndsWithRecord(tail)) {
        const std::size_t elsewhere = tail.rfind(std::string(kRecordId) + std::string(kVersion));
        if (elsewhere != std::string_view::npos)
            Warn(findings, "a record stands " + std::to_string(tail.size() - elsewhere) +
                               " bytes before the file's end, where readers look for it 128 bytes before: they do "
                               "not find it");
        else
            Report(findings, FindingKind::Sauce, Severity::Note, {}, [] {
                return std::string(
                    "no SAUCE record: readers that look for one take the width, the font and the colours as their "
                    "own defaults");
            });
        return;
    }
    const std::string_view record = tail.substr(tail.size() - kSauceRecordBytes);
    if (record.substr(kRecordId.size(), kVersion.size()) != kVersion) {
        Warn(findings, "the record's version is " + Shown(record.substr(kRecordId.size(), kVersion.size())) +
                           ", and readers know only 00");
        return;
    }
    const SauceInfo info = FindSauce(tail);
    const std::uint64_t recordAt = size - kSauceRecordBytes;
    const std::uint64_t blockAt = RecordStart(tail, size);
    if (info.comments > 0 && blockAt == recordAt)
        Warn(findings, "the record counts " + std::to_string(info.comments) +
                           " comment lines, but no COMNT block of them stands before it: readers take that much of "
                           "the file as comments");
    for (std::size_t lines = 1; info.comments == 0 && lines <= kMaxCommentLines; ++lines)
        if (HoldsCommentBlock(tail, lines)) {
            Warn(findings, "a COMNT block of " + std::to_string(lines) +
                               " lines stands before the record, which counts none: readers show it as part of "
                               "the file");
            break;
        }
    const std::size_t blockIndex = tail.size() - static_cast<std::size_t>(size - blockAt);
    const bool ctrlZBefore = blockIndex > 0 && tail[blockIndex - 1] == static_cast<char>(kCtrlZ);
    if (firstCtrlZ >= blockAt)
        Warn(findings, std::string("no Ctrl-Z (1Ah) stands before the record") +
                           (blockAt < recordAt ? " or its comment block" : "") +
                           ": DOS's type command and boards that do not read SAUCE show it as text");
    CheckFields(findings, info, blockAt, ctrlZBefore, display);
}
