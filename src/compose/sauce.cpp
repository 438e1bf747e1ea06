// The SAUCE record: 128 bytes, text fields padded with blanks, numbers
// little-endian.
#include <algorithm>
#include <cstdio>

#include "compose/compose.h"

namespace {

constexpr std::string_view kSauceId = "SAUCE00";
constexpr std::size_t kTitleBytes = 35;
constexpr std::size_t kAuthorBytes = 20;
constexpr std::size_t kGroupBytes = 20;
constexpr std::size_t kDateBytes = 8;
constexpr std::size_t kFontNameBytes = 22;
constexpr std::uint8_t kDataTypeCharacter = 1;
// Letter spacing 01 (8 pixels) in bits 1-2; iCE colours (bit 0) off.
constexpr std::uint8_t kFlagsEightPixelLetters = 0x02;
constexpr std::string_view kFontName = "IBM VGA";

void AppendPadded(std::string& record, std::string_view text, std::size_t width, char padding) {
    const std::size_t kept = std::min(text.size(), width);
    record.append(text.substr(0, kept));
    record.append(width - kept, padding);
}

void AppendLittleEndian(std::string& record, std::uint32_t value, std::size_t bytes) {
    for (std::size_t index = 0; index < bytes; ++index) record += static_cast<char>((value >> (8 * index)) & 0xFF);
}

std::string DateDigits(const SauceFields& fields) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d%02d%02d", fields.year % 10000, fields.month % 100, fields.day % 100);
    return digits;
}

// A field's text without the blanks and NULs that pad it.
std::string Unpadded(std::string_view field) {
    const std::size_t end = field.find_last_not_of(std::string_view(" \0", 2));
    return std::string(field.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

std::uint32_t LittleEndian(std::string_view bytes) {
    std::uint32_t value = 0;
    for (std::size_t index = bytes.size(); index-- > 0;) value = value << 8 | static_cast<std::uint8_t>(bytes[index]);
    return value;
}

// Reads the record's fields in their order, each of its width.
struct FieldReader {
    std::string_view record;
    std::size_t at = 0;
    std::string_view Next(std::size_t width) {
        const std::string_view field = record.substr(at, width);
        at += width;
        return field;
    }
    std::uint32_t Number(std::size_t width) { return LittleEndian(Next(width)); }
};

}  // namespace

std::string SauceTrailer(const SauceFields& fields) {
    std::string record(1, static_cast<char>(kCtrlZ));
    record += kSauceId;
    AppendPadded(record, fields.title.View(), kTitleBytes, ' ');
    AppendPadded(record, fields.author.View(), kAuthorBytes, ' ');
    AppendPadded(record, fields.group.View(), kGroupBytes, ' ');
    record += DateDigits(fields);
    AppendLittleEndian(record, fields.fileSize, 4);
    record += static_cast<char>(kDataTypeCharacter);
    record += static_cast<char>(fields.fileType);
    AppendLittleEndian(record, kScreenColumns, 2);  // as every bulletin is drawn
    AppendLittleEndian(record, fields.rows, 2);
    AppendLittleEndian(record, 0, 4);  // TInfo3 and TInfo4
    record += '\0';                    // no comment lines
    record += static_cast<char>(kFlagsEightPixelLetters);
    AppendPadded(record, kFontName, kFontNameBytes, '\0');
    return record;
}

SauceInfo FindSauce(std::string_view file) {
    SauceInfo info;
    if (file.size() < kSauceRecordBytes) return info;
    const std::string_view record = file.substr(file.size() - kSauceRecordBytes);
    if (record.substr(0, kSauceId.size()) != kSauceId) return info;
    info.found = true;
    FieldReader fields{record, kSauceId.size()};
    info.title = Unpadded(fields.Next(kTitleBytes));
    info.author = Unpadded(fields.Next(kAuthorBytes));
    info.group = Unpadded(fields.Next(kGroupBytes));
    info.date = fields.Next(kDateBytes);
    info.fileSize = fields.Number(4);
    info.dataType = static_cast<std::uint8_t>(fields.Number(1));
    info.fileType = static_cast<std::uint8_t>(fields.Number(1));
    for (std::uint16_t& typeInfo : info.typeInfo) typeInfo = static_cast<std::uint16_t>(fields.Number(2));
    info.comments = static_cast<std::uint8_t>(fields.Number(1));
    info.flags = static_cast<std::uint8_t>(fields.Number(1));
    info.fontName = Unpadded(fields.Next(kFontNameBytes));
    return info;
}
