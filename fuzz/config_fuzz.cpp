// BULLET.CFG from arbitrary bytes: the reader of the eleven lines and its
// number syntax, checked against a model written from the file's rules.
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "compose/compose.h"
#include "config/config.h"
#include "checks.h"
#include "require.h"

namespace {

constexpr int kTextLine = -1;
// The largest value of each line in file order; kTextLine for a text line.
constexpr std::array<int, 11> kLineMaximum = {
    7, 15, 15, 15, kTextLine, kTextLine, kTextLine, kBorderStyleCount, kTextLine, kTextLine, kTextLine};
constexpr std::size_t kFirstSuffix = 4;  // 0-based: lines 5 to 7
constexpr std::size_t kLastSuffix = 6;
// Ranges of the file and some the syntax must handle as well.
constexpr std::array<int, 7> kMaxima = {0, 4, 7, 15, 255, 65535, INT_MAX};

int ModelDigit(char c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Leading blanks, an optional sign, decimal digits or "$" and hexadecimal
// digits, and nothing after them; the value lies in 0..maximum. Minus zero is
// zero and so lies in every range.
std::optional<int> ModelNumber(std::string_view s, int maximum) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    const bool hex = i < s.size() && s[i] == '$';
    if (hex) ++i;
    if (i == s.size()) return std::nullopt;
    // Once above maximum a value only grows, so it is not followed further.
    std::uint64_t value = 0;
    bool above = false;
    for (; i < s.size(); ++i) {
        const int digit = ModelDigit(s[i], hex);
        if (digit < 0) return std::nullopt;
        if (!above) value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
        above = above || value > static_cast<std::uint64_t>(maximum);
    }
    if (above || (negative && value != 0)) return std::nullopt;
    return static_cast<int>(value);
}

void CheckNumberSyntax(const Str255& line) {
    for (const int maximum : kMaxima) {
        const ConfigNumber number = ParseConfigNumber(line, maximum);
        const std::optional<int> value =
            number.fault == NumberFault::None ? std::optional<int>(number.value) : std::nullopt;
        Require(value == ModelNumber(line.View(), maximum), "ParseConfigNumber follows the number syntax");
        Require(!value || (*value >= 0 && *value <= maximum), "a number lies in 0..maximum");
    }
}

// The outcome the rules give: lines in file order, empty ones past the end,
// the first invalid numeric line ends the reading.
struct ModelParse {
    std::array<Str255, 11> lines;
    std::array<int, 11> numbers{};
    int badLine = 0;
    int endsAfter = -1;  // the lines the file holds, when it ends before the last line read
};

ModelParse ModelConfig(std::string_view text) {
    ModelParse model;
    TextReader reader = ReaderForText(text);
    for (std::size_t n = 0; n < kLineMaximum.size(); ++n) {
        Str255 line;
        // The suffixes (lines 5-7) are parts of file names: their bytes as they stand.
        const bool suffix = n >= kFirstSuffix && n <= kLastSuffix;
        const ReadStatus status = NextTextLine(reader, line, suffix ? LineForm::Bytes : LineForm::Characters);
        Require(status != ReadStatus::Error, "a text in memory never fails to read");
        if (status == ReadStatus::End) line = Str255();
        if (status == ReadStatus::End && model.endsAfter < 0) model.endsAfter = static_cast<int>(n);
        model.lines[n] = line;
        CheckNumberSyntax(line);
        if (kLineMaximum[n] == kTextLine) continue;
        const std::optional<int> value = ModelNumber(line.View(), kLineMaximum[n]);
        if (!value) {
            model.badLine = static_cast<int>(n) + 1;
            return model;
        }
        model.numbers[n] = *value;
    }
    return model;
}

void CheckValues(const BulletinConfig& config, const ModelParse& model) {
    Require(config.backgroundColor == model.numbers[0], "line 1 is the background colour");
    Require(config.frameColor == model.numbers[1], "line 2 is the frame colour");
    Require(config.textColor == model.numbers[2], "line 3 is the text colour");
    Require(config.highlightColor == model.numbers[3], "line 4 is the highlight colour");
    Require(config.colorSuffix == model.lines[4], "line 5 is the colour suffix");
    Require(config.monoSuffix == model.lines[5], "line 6 is the mono suffix");
    Require(config.asciiSuffix == model.lines[6], "line 7 is the plain suffix");
    Require(config.borderStyle == model.numbers[7], "line 8 is the border style");
    Require(config.boardName == model.lines[8], "line 9 is the board name");
    Require(config.sysopName == model.lines[9], "line 10 is the SysOp name");
    Require(config.scrollStopText == model.lines[10], "line 11 is the scroll-stop text");
}

}  // namespace

void CheckConfigInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckNumberSyntax(Str255(text));

    const ModelParse model = ModelConfig(text);
    TextReader reader = ReaderForText(text);
    const ConfigOutcome parse = ParseConfig(reader, kBorderStyleCount);
    Require(parse.problem != ConfigProblem::ReadFailed, "a text in memory never fails to read");
    Require(parse.badLine == model.badLine, "the first invalid numeric line is the one reported");
    Require((parse.problem == ConfigProblem::BadLine) == (model.badLine != 0), "a bad line is reported as one");
    Require(parse.endsAfter == model.endsAfter, "where the file ends is the line after its last");
    if (parse.badLine == 0) CheckValues(parse.config, model);
}
