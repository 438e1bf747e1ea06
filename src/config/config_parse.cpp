// The eleven lines of BULLET.CFG checked and taken into a configuration.
#include <cstdint>

#include "config/config.h"

namespace {

// The value of a hexadecimal or decimal digit, or -1 when c is not one in base.
int DigitValue(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value < base ? value : -1;
}

// One line of the file: a number with its largest value, or a text.
struct ConfigLine {
    int BulletinConfig::*number;
    Str255 BulletinConfig::*text;
    int maximum;
};

constexpr ConfigLine kLines[] = {
    {&BulletinConfig::backgroundColor, nullptr, 7},
    {&BulletinConfig::frameColor, nullptr, 15},
    {&BulletinConfig::textColor, nullptr, 15},
    {&BulletinConfig::highlightColor, nullptr, 15},
    {nullptr, &BulletinConfig::colorSuffix, 0},
    {nullptr, &BulletinConfig::monoSuffix, 0},
    {nullptr, &BulletinConfig::asciiSuffix, 0},
    {&BulletinConfig::borderStyle, nullptr, 4},
    {nullptr, &BulletinConfig::boardName, 0},
    {nullptr, &BulletinConfig::sysopName, 0},
    {nullptr, &BulletinConfig::scrollStopText, 0},
};

// The next line; past the end of the file an empty one. False on a read error.
bool NextConfigLine(DosTextReader& reader, Str255& line) {
    const ReadStatus status = NextDosLine(reader, line);
    if (status == ReadStatus::End) line = Str255();
    return status != ReadStatus::Error;
}

// Takes one line into the configuration; false when it is an invalid number.
bool TakeLine(const ConfigLine& field, const Str255& line, BulletinConfig& config) {
    if (field.text != nullptr) {
        config.*field.text = line;
        return true;
    }
    const std::optional<int> value = ParseConfigNumber(line, field.maximum);
    if (!value) return false;
    config.*field.number = *value;
    return true;
}

}  // namespace

std::optional<int> ParseConfigNumber(const Str255& line, int maximum) {
    const std::string_view s = line.View();
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    }
    if (i == s.size()) return std::nullopt;
    // Digits only ever raise the value, so it is held at maximum + 1 once past
    // the range: long digit runs cannot overflow.
    const std::int64_t tooLarge = static_cast<std::int64_t>(maximum) + 1;
    std::int64_t value = 0;
    for (; i < s.size(); ++i) {
        const int digit = DigitValue(s[i], base);
        if (digit < 0) return std::nullopt;
        value = value * base + digit;
        if (value > tooLarge) value = tooLarge;
    }
    if (value > maximum || (negative && value != 0)) return std::nullopt;
    return static_cast<int>(value);
}

ConfigParse ParseConfig(DosTextReader& reader) {
    ConfigParse parse;
    Str255 line;
    int number = 0;
    for (const ConfigLine& field : kLines) {
        ++number;
        if (!NextConfigLine(reader, line)) {
            parse.readError = reader.error;
            return parse;
        }
        if (!TakeLine(field, line, parse.config)) {
            parse.badLine = number;
            return parse;
        }
    }
    return parse;
}
