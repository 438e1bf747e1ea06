// A body row composed into the files' bytes from its layout, against BodyRow,
// the rule it follows: a random configuration, border style and input line,
// the plain form at its two places and the colour form byte for byte, cut at
// 255 characters where BodyRow cuts, and nothing written past a row's room
// of 255 bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "compose/compose.h"
#include "checks.h"
#include "fuzzed_input.h"
#include "require.h"

namespace {

// Fills the bytes past a row's room, to show that composing it never writes
// there.
constexpr char kGuard = '\x7F';

void CheckForm(const std::string& out, std::size_t written, const Str255& expected) {
    Require(written <= Str255::kMaxLength, "a body row is at most 255 characters");
    Require(std::string_view(out).substr(0, written) == expected.View(), "the body row's bytes are BodyRow's");
    Require(out.find_first_not_of(kGuard, Str255::kMaxLength) == std::string::npos,
            "nothing is written past the row's room");
}

}  // namespace

void CheckBodyRowInput(const std::uint8_t* data, std::size_t size) {
    FuzzedInput input{data, size};
    BulletinConfig config;
    config.backgroundColor = TakeIntInRange(input, 0, 7);
    config.frameColor = TakeIntInRange(input, 0, 15);
    config.textColor = TakeIntInRange(input, 0, 15);
    config.borderStyle = TakeIntInRange(input, 1, kBorderStyleCount);
    const BorderStyle style = BuiltInStyle(config.borderStyle);
    // Lines as the reader gives them, up to 255 characters.
    const Str255 line(TakeRest(input));
    const BodyRowLayout layout = BodyRowLayoutOf(style, config);
    const RowForms expected = BodyRow(style, config, line);
    std::string plain(Str255::kMaxLength * 2, kGuard);
    std::string mono = plain;
    std::string color = plain;
    const BodyRowLengths lengths = ComposeBodyRows(layout, line.View(), {plain.data(), mono.data(), color.data()});
    CheckForm(plain, lengths.plain, expected.plain);
    CheckForm(mono, lengths.plain, expected.plain);
    CheckForm(color, lengths.color, expected.color);
}
