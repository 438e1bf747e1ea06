#include "compose/compose.h"

#include <array>
#include <string_view>

namespace {

// Columns of the two inner dividers: after the 10-character date and before
// the 8-character time.
constexpr std::size_t kLeftDivider = 13;
constexpr std::size_t kRightDivider = 70;

constexpr std::size_t kInnerWidth = 76;
constexpr std::size_t kTextWidth = 75;

// The parts written one after another into one text.
template <typename... Parts>
Str255 Joined(const Parts&... parts) {
    Str255 out;
    ((out += parts), ...);
    return out;
}

// The blanks that PadRight would append to s, as a view of a constant run:
// a body row, made for every input line, then needs no padded copy of its line.
std::string_view PaddingTo(const Str255& s, std::size_t width) {
    static constexpr std::string_view kBlanks =
        "                                                                           ";
    static_assert(kBlanks.size() == kTextWidth);
    return s.Length() < width ? kBlanks.substr(0, width - s.Length()) : std::string_view();
}

// The frame's edge: a blank, the left corner, the run of Horizontal and the
// right corner, with the two inner dividers set to tee.
Str255 EdgeRow(const BorderStyle& style, char left, char tee, char right) {
    Str255 row = Str255(" ") + left + Repeat(style.horizontal, kInnerWidth) + right;
    row.Set(kLeftDivider, tee);
    row.Set(kRightDivider, tee);
    return row;
}

// Every Vertical of the row becomes before + Vertical + after; every other
// character is copied as it is.
Str255 ColorVerticals(const Str255& row, char vertical, const Str255& before, const Str255& after) {
    Str255 out;
    for (const char c : row.View()) {
        if (c == vertical) {
            out += before;
            out += c;
            out += after;
        } else {
            out += c;
        }
    }
    return out;
}

// The non-blank characters of the centred name replace those of the row.
void OverlayName(Str255& row, const Str255& name) {
    const Str255 centred = CenterText(name);
    for (std::size_t i = 1; i <= centred.Length(); ++i) {
        if (centred.At(i) != ' ') row.Set(i, centred.At(i));
    }
}

// A footer row: the text from column 41 inside the frame, its Verticals in
// the frame colour and everything else in the text colour.
RowForms FooterRow(const BorderStyle& style, const BulletinConfig& config, const Str255& text) {
    const Str255 r = PadRight(Str255(" ") + style.vertical, 40) + text;
    RowForms forms;
    forms.plain = PadRight(r, 78) + style.vertical;
    forms.color =
        ColorVerticals(forms.plain, style.vertical, AttributeOf(config, config.frameColor),
                       AttributeOf(config, config.textColor));
    return forms;
}

Str255 BannerInFrame(const BorderStyle& style) {
    return CenterText(Str255() + style.vertical + ProgramBanner() + style.vertical);
}

}  // namespace

BorderStyle BuiltInStyle(int number) {
    static constexpr std::array<BorderStyle, 4> kStyles = {{
        {'\xCD', '\xBA', '\xC9', '\xCB', '\xBB', '\xCC', '\xCE', '\xB9', '\xC8', '\xCA', '\xBC'},
        {'\xC4', '\xB3', '\xDA', '\xC2', '\xBF', '\xC3', '\xC5', '\xB4', '\xC0', '\xC1', '\xD9'},
        {'\xCD', '\xB3', '\xD5', '\xD1', '\xB8', '\xC6', '\xD8', '\xB5', '\xD4', '\xCF', '\xBE'},
        {'\xC4', '\xBA', '\xD6', '\xD2', '\xB7', '\xC7', '\xD7', '\xB6', '\xD3', '\xD0', '\xBD'},
    }};
    // The configuration only ever holds 1-4; any other number gets the first
    // style instead of a read outside the table.
    const bool known = number >= 1 && number <= static_cast<int>(kStyles.size());
    return kStyles[known ? static_cast<std::size_t>(number - 1) : 0];
}

Str255 AttributeOf(const BulletinConfig& config, int color) {
    // Every body row asks for its attributes again; each sequence is made once.
    static const std::array<Str255, 256> kSequences = [] {
        std::array<Str255, 256> sequences;
        for (std::size_t a = 0; a < sequences.size(); ++a)
            sequences[a] = AnsiAttr(static_cast<ScreenAttribute>(a));
        return sequences;
    }();
    return kSequences[static_cast<ScreenAttribute>(config.backgroundColor * 16 + color)];
}

RowForms TopBorder(const BorderStyle& style, const BulletinConfig& config) {
    static constexpr std::string_view kClearScreen = "\x1b[2J";
    RowForms forms;
    forms.plain = EdgeRow(style, style.topLeft, style.topTee, style.topRight);
    forms.mono = AnsiAttr(15) + kClearScreen + forms.plain;
    forms.color = AttributeOf(config, config.frameColor) + kClearScreen + forms.plain;
    return forms;
}

RowForms TitleRow(const BorderStyle& style, const BulletinConfig& config, const Str255& dateText,
                  const Str255& timeText) {
    const std::size_t p = dateText.Length() + 3;
    const std::size_t q = 78 - timeText.Length();
    Str255 row = Repeat(' ', 77);
    row.Set(2, style.vertical);
    for (std::size_t i = 1; i <= dateText.Length(); ++i) row.Set(i + 2, dateText.At(i));
    row.Set(p, style.vertical);
    row = row.Prefix(q);
    row.Set(q, style.vertical);
    row += timeText;
    row += style.vertical;
    OverlayName(row, config.boardName);

    RowForms forms;
    forms.plain = row;
    const Str255 colored =
        ColorVerticals(row, style.vertical, AttributeOf(config, config.frameColor),
                       AttributeOf(config, config.highlightColor));
    // Up to and including the last Vertical; nothing when none is left.
    const std::size_t last = colored.View().rfind(style.vertical);
    if (last != std::string_view::npos) forms.color = colored.Prefix(last + 1);
    return forms;
}

Str255 SeparatorRow(const BorderStyle& style) {
    return EdgeRow(style, style.leftTee, style.bottomTee, style.rightTee);
}

RowForms BodyRow(const BorderStyle& style, const BulletinConfig& config, const Str255& line) {
    const std::string_view padding = PaddingTo(line, kTextWidth);
    const Str255 frame = AttributeOf(config, config.frameColor);
    const char v = style.vertical;
    return RowForms{
        Joined(' ', v, ' ', line, padding, v), Str255(),
        Joined(' ', frame, v, AttributeOf(config, config.textColor), ' ', line, padding, frame, v)};
}

RowForms SysopRow(const BorderStyle& style, const BulletinConfig& config) {
    return FooterRow(style, config, config.sysopName + ", SysOp");
}

RowForms BoardRow(const BorderStyle& style, const BulletinConfig& config) {
    return FooterRow(style, config, config.boardName);
}

RowForms BottomBorder(const BorderStyle& style, const BulletinConfig& config) {
    Str255 row = PadRight(CenterText(ProgramBanner()), 78);
    row.Set(2, style.bottomLeft);
    row += style.bottomRight;
    // The tees stand just outside the banner, where the tab hangs down.
    std::size_t i = 7;
    while (row.At(i) == ' ') ++i;
    row.Set(i - 1, style.topTee);
    i = 78;
    while (row.At(i) == ' ') --i;
    row.Set(i + 1, style.topTee);
    for (i = 3; i <= 78; ++i) {
        if (row.At(i) != style.topTee) row.Set(i, style.horizontal);
    }

    RowForms forms;
    forms.plain = row;
    forms.color = AttributeOf(config, config.frameColor) + row;
    return forms;
}

RowForms BannerRow(const BorderStyle& style, const BulletinConfig& config) {
    RowForms forms;
    forms.plain = BannerInFrame(style);
    // The first Vertical keeps the frame colour still in force from the bottom border.
    const Str255 colored = ColorVerticals(forms.plain, style.vertical, Str255(),
                                          AttributeOf(config, config.highlightColor));
    const std::size_t last = colored.View().rfind(style.vertical);
    forms.color = colored.Prefix(last) + AttributeOf(config, config.frameColor) + style.vertical;
    return forms;
}

Str255 UnderBannerRow(const BorderStyle& style) {
    Str255 row = BannerInFrame(style);
    for (std::size_t i = 1; i <= row.Length(); ++i) {
        if (row.At(i) != ' ') row.Set(i, style.horizontal);
    }
    std::size_t i = 1;
    while (i < row.Length() && row.At(i) == ' ') ++i;
    row.Set(i, style.bottomLeft);
    i = row.Length();
    while (i > 0 && row.At(i) != style.horizontal) --i;
    row.Set(i, style.bottomRight);
    return row;
}

RowForms ScrollStopLine(const BulletinConfig& config) {
    RowForms forms;
    forms.plain = config.scrollStopText;
    forms.color = AttributeOf(config, config.highlightColor) + config.scrollStopText;
    return forms;
}

Str255 ProgramBanner() { return Str255("Placardsmith") + kHardSpace + "v1.1"; }
