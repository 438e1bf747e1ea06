// The eleven lines of BULLET.CFG checked and taken into a configuration.
#include <cstdint>

#include "config/config.h"

namespace {

// The value of a hexadecimal or decimal digit, or -1 when c is not one in base.
int DigitValue(char character, int base) {
    int value = -1;
    if (character >= '0' && character <= '9') value = character - '0';
    else if (character >= 'a' && character <= 'f') value = character - 'a' + 10;
    else if (character >= 'A' && character <= 'F') value = character - 'A' + 10;
    return value < base ? value : -1;
}

constexpr int kLargestBackground = 7;  // the PC's eight background colours
constexpr int kLargestColor = 15;      // the eight colours and their bright forms
// Stands for the largest style number, which the composer's table decides.
constexpr int kLargestStyle = -1;

// One line of the file, in file order: a number with its largest value, or a
// text; the suffixes are parts of file names, whose bytes are taken as they stand.
struct ConfigLine {
    int BulletinConfig::*number;
    Str255 BulletinConfig::*text;
    int maximum;
    LineForm form = LineForm::Characters;
};

constexpr ConfigLine kLines[] = {
    {&BulletinConfig::backgroundColor, nullptr, kLargestBackground},
    {&BulletinConfig::frameColor, nullptr, kLargestColor},
    {&BulletinConfig::textColor, nullptr, kLargestColor},
    {&BulletinConfig::highlightColor, nullptr, kLargestColor},
    {nullptr, &BulletinConfig::colorSuffix, 0, LineForm::Bytes},
    {nullptr, &BulletinConfig::monoSuffix, 0, LineForm::Bytes},
    {nullptr, &BulletinConfig::asciiSuffix, 0, LineForm::Bytes},
    {&BulletinConfig::borderStyle, nullptr, kLargestStyle},
    {nullptr, &BulletinConfig::boardName, 0},
    {nullptr, &BulletinConfig::sysopName, 0},
    {nullptr, &BulletinConfig::scrollStopText, 0},
};

// The next line; past the end of the file an empty one. False on a read error.
bool NextConfigLine(TextReader& reader, LineForm form, Str255& line) {
    const ReadStatus status = NextTextLine(reader, line, form);
    if (status == ReadStatus::End) line = Str255();
    return status != ReadStatus::Error;
}

// Takes one line into the configuration; false when it is an invalid number.
bool TakeLine(const ConfigLine& field, const Str255& line, int borderStyleCount,
              BulletinConfig& config) {
    if (field.text != nullptr) {
        config.*field.text = line;
        return true;
    }
    const int maximum = field.maximum == kLargestStyle ? borderStyleCount : field.maximum;
    const std::optional<int> value = ParseConfigNumber(line, maximum);
    if (!value) return false;
    config.*field.number = *value;
    return true;
}

}  // namespace

std::optional<int> ParseConfigNumber(const Str255& line, int maximum) {
    const std::string_view text = line.View();
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    int base = 10;
    if (pos < text.size() && text[pos] == '$') {
        base = 16;
        ++pos;
    }
    if (pos == text.size()) return std::nullopt;
    // Digits only ever raise the value, so it is held at maximum + 1 once past
    // the range: long digit runs cannot overflow.
    const std::int64_t tooLarge = static_cast<std::int64_t>(maximum) + 1;
    std::int64_t value = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = DigitValue(text[pos], base);
        if (digit < 0) return std::nullopt;
        value = value * base + digit;
        if (value > tooLarge) value = tooLarge;
    }
    if (value > maximum || (negative && value != 0)) return std::nullopt;
    return static_cast<int>(value);
}

ConfigOutcome ParseConfig(TextReader& reader, int borderStyleCount) {
    ConfigOutcome outcome;
    Str255 line;
    int number = 0;
    for (const ConfigLine& field : kLines) {
        ++number;
        if (!NextConfigLine(reader, field.form, line)) {
            outcome.problem = ConfigProblem::ReadFailed;
            outcome.error = reader.error;
            return outcome;
        }
        if (!TakeLine(field, line, borderStyleCount, outcome.config)) {
            outcome.problem = ConfigProblem::BadLine;
            outcome.badLine = number;
            return outcome;
        }
    }
    return outcome;
}
