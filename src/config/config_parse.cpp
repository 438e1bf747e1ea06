// The eleven lines of BULLET.CFG checked and taken into a configuration.
#include <cstdint>
#include <iterator>
#include <string>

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

// One line of the file, in file order: a number with its largest value and
// what it holds (as a report names it), or a text; the suffixes are parts
// of file names, whose bytes are taken as they stand.
struct ConfigLine {
    int BulletinConfig::*number;
    Str255 BulletinConfig::*text;
    int maximum;
    std::string_view holds;
    bool color;
    LineForm form = LineForm::Characters;
};

constexpr ConfigLine kLines[] = {
    {&BulletinConfig::backgroundColor, nullptr, kLargestBackground, "the background colour", true},
    {&BulletinConfig::frameColor, nullptr, kLargestColor, "the frame colour", true},
    {&BulletinConfig::textColor, nullptr, kLargestColor, "the text colour", true},
    {&BulletinConfig::highlightColor, nullptr, kLargestColor, "the highlight colour", true},
    {nullptr, &BulletinConfig::colorSuffix, 0, "the colour suffix", false, LineForm::Bytes},
    {nullptr, &BulletinConfig::monoSuffix, 0, "the mono suffix", false, LineForm::Bytes},
    {nullptr, &BulletinConfig::asciiSuffix, 0, "the plain suffix", false, LineForm::Bytes},
    {&BulletinConfig::borderStyle, nullptr, kLargestStyle, "the border style", false},
    {nullptr, &BulletinConfig::boardName, 0, "the board name", false},
    {nullptr, &BulletinConfig::sysopName, 0, "the SysOp name", false},
    {nullptr, &BulletinConfig::scrollStopText, 0, "the scroll-stop line", false},
};
static_assert(std::size(kLines) == kConfigLines);

// The PC colours by number, as SysOps name them; grey may be spelt gray.
constexpr std::string_view kColorNames[] = {
    "black",     "blue",       "green",       "cyan",       "red",       "magenta",       "brown",  "light grey",
    "dark grey", "light blue", "light green", "light cyan", "light red", "light magenta", "yellow", "white",
};

bool IsBlank(char character) { return character == ' ' || character == '\t'; }

// The text without blanks around it, in lower case, "gray" spelt "grey".
std::string ColorNameForm(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    std::string form;
    for (const char character : text)
        form += character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
    if (const std::size_t gray = form.find("gray"); gray != std::string::npos) form.replace(gray, 4, "grey");
    return form;
}

int MaximumOf(const ConfigLine& field, int borderStyleCount) {
    return field.maximum == kLargestStyle ? borderStyleCount : field.maximum;
}

// The next line; past the end of the file an empty one.
ReadStatus NextConfigLine(TextReader& reader, LineForm form, Str255& line) {
    const ReadStatus status = NextTextLine(reader, line, form);
    if (status == ReadStatus::End) line = Str255();
    return status;
}

// Takes one line into the configuration; the fault of an invalid number.
NumberFault TakeLine(const ConfigLine& field, const Str255& line, int borderStyleCount, BulletinConfig& config) {
    if (field.text != nullptr) {
        config.*field.text = line;
        return NumberFault::None;
    }
    const ConfigNumber number = ParseConfigNumber(line, MaximumOf(field, borderStyleCount));
    if (number.fault == NumberFault::None) config.*field.number = number.value;
    return number.fault;
}

BadConfigLine BadLineOf(const ConfigLine& field, const Str255& line, int borderStyleCount, NumberFault fault) {
    BadConfigLine bad;
    bad.text = line;
    bad.holds = field.holds;
    bad.maximum = MaximumOf(field, borderStyleCount);
    bad.fault = fault;
    if (field.color) bad.namedColor = ColorNumberNamed(line);
    return bad;
}

}  // namespace

ConfigNumber ParseConfigNumber(const Str255& line, int maximum) {
    const std::string_view text = line.View();
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos == text.size()) return {NumberFault::Empty};
    bool negative = false;
    if (text[pos] == '+' || text[pos] == '-') negative = text[pos++] == '-';
    int base = 10;
    if (pos < text.size() && text[pos] == '$') {
        base = 16;
        ++pos;
    }
    if (pos == text.size() || DigitValue(text[pos], base) < 0) return {NumberFault::NotANumber};
    // Digits only ever raise the value, so it is held at maximum + 1 once past
    // the range: long digit runs cannot overflow.
    const std::int64_t tooLarge = static_cast<std::int64_t>(maximum) + 1;
    std::int64_t value = 0;
    for (; pos < text.size() && DigitValue(text[pos], base) >= 0; ++pos) {
        value = value * base + DigitValue(text[pos], base);
        if (value > tooLarge) value = tooLarge;
    }
    if (pos < text.size()) {
        const bool blanksAfter = text.find_first_not_of(" \t", pos) == std::string_view::npos;
        return {blanksAfter ? NumberFault::BlankAfter : NumberFault::NotANumber};
    }
    if (value > maximum || (negative && value != 0)) return {NumberFault::OutOfRange};
    return {NumberFault::None, static_cast<int>(value)};
}

int ColorNumberNamed(const Str255& text) {
    const std::string form = ColorNameForm(text.View());
    for (std::size_t number = 0; number < std::size(kColorNames); ++number)
        if (form == kColorNames[number]) return static_cast<int>(number);
    return -1;
}

std::string_view ConfigLineHolds(int line) {
    return line >= 1 && line <= kConfigLines ? kLines[line - 1].holds : std::string_view();
}

ConfigOutcome ParseConfig(TextReader& reader, int borderStyleCount) {
    ConfigOutcome outcome;
    Str255 line;
    int number = 0;
    for (const ConfigLine& field : kLines) {
        ++number;
        const ReadStatus status = NextConfigLine(reader, field.form, line);
        if (status == ReadStatus::Error) {
            outcome.problem = ConfigProblem::ReadFailed;
            outcome.error = reader.error;
            return outcome;
        }
        if (status == ReadStatus::End && outcome.endsAfter < 0) outcome.endsAfter = number - 1;
        if (const NumberFault fault = TakeLine(field, line, borderStyleCount, outcome.config);
            fault != NumberFault::None) {
            outcome.problem = ConfigProblem::BadLine;
            outcome.badLine = number;
            outcome.bad = BadLineOf(field, line, borderStyleCount, fault);
            outcome.bad.fileEndsAfter = outcome.endsAfter;
            return outcome;
        }
    }
    return outcome;
}
