// Every row of a bulletin from a random configuration, border style, names
// and input line, against a model of the row rules built on plain strings and
// cut to 255 characters; rows of standard length wherever the inputs allow it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "compose/compose.h"
#include "checks.h"
#include "fuzzed_input.h"
#include "require.h"

namespace {

constexpr std::size_t kMaxText = 255;
constexpr std::size_t kStandardRow = 79;
constexpr std::size_t kTabRow = 50;
constexpr std::string_view kBanner = "Placardsmith\xFFv1.1";
constexpr std::string_view kClearScreen = "\x1b[2J";

// The roles of a style's characters, in the order of the table below.
enum Role : std::size_t {
    kHorizontal,
    kVertical,
    kTopLeft,
    kTopTee,
    kTopRight,
    kLeftTee,
    kRightTee,
    kBottomLeft,
    kBottomTee,
    kBottomRight,
};

// The built-in styles 1-4, their characters by role.
constexpr std::array<std::string_view, 4> kStyles = {
    "\xCD\xBA\xC9\xCB\xBB\xCC\xB9\xC8\xCA\xBC", "\xC4\xB3\xDA\xC2\xBF\xC3\xB4\xC0\xC1\xD9",
    "\xCD\xB3\xD5\xD1\xB8\xC6\xB5\xD4\xCF\xBE", "\xC4\xBA\xD6\xD2\xB7\xC7\xB6\xD3\xD0\xBD"};

std::string Cut(const std::string& s) { return s.substr(0, kMaxText); }

std::string Padded(std::string s, std::size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

std::string Centred(std::string_view s) {
    const int blanks = 40 - static_cast<int>(s.size()) / 2;
    return blanks >= 1 ? std::string(static_cast<std::size_t>(blanks), ' ') + std::string(s) : std::string(s);
}

std::string Attribute(int background, int foreground) {
    static constexpr std::array<std::string_view, 8> kBackground = {"40;", "44;", "42;", "46;",
                                                                    "41;", "45;", "43;", "47;"};
    static constexpr std::array<std::string_view, 16> kForeground = {
        "30m",   "34m",   "32m",   "36m",   "31m",   "35m",   "33m",   "37m",
        "1;30m", "1;34m", "1;32m", "1;36m", "1;31m", "1;35m", "1;33m", "1;37m"};
    return "\x1b[0;" + std::string(kBackground[static_cast<std::size_t>(background)]) +
           std::string(kForeground[static_cast<std::size_t>(foreground)]);
}

// Every Vertical of the row becomes before + Vertical + after.
std::string WithVerticals(std::string_view row, char vertical, const std::string& before, const std::string& after) {
    std::string out;
    for (const char c : row) out += c == vertical ? before + c + after : std::string(1, c);
    return Cut(out);
}

struct Inputs {
    BulletinConfig config;
    BorderStyle style;
    std::string_view roles;  // the style's characters by role, from the table
    Str255 dateText;
    Str255 timeText;
    Str255 line;
};

char Of(const Inputs& in, Role role) { return in.roles[role]; }
char Horizontal(const Inputs& in) { return Of(in, kHorizontal); }
char Vertical(const Inputs& in) { return Of(in, kVertical); }

std::string ColorAttribute(const Inputs& in, int color) { return Attribute(in.config.backgroundColor, color); }

std::string ZeroPadded(int n, std::size_t width) {
    std::string digits = std::to_string(n);
    return std::string(width - std::min(width, digits.size()), '0') + digits;
}

// A date or time text: three numbers taken one after the other, each in its
// range and zero-padded to its width, joined by the separator.
struct Field {
    int min;
    int max;
    std::size_t width;
};
Str255 FieldsText(FuzzedInput& input, const std::array<Field, 3>& fields, char separator) {
    std::string text;
    for (const Field& field : fields) {
        if (!text.empty()) text += separator;
        text += ZeroPadded(TakeIntInRange(input, field.min, field.max), field.width);
    }
    return Str255(text);
}

Inputs TakeInputs(FuzzedInput& input) {
    Inputs in;
    BulletinConfig& c = in.config;
    c.backgroundColor = TakeIntInRange(input, 0, 7);
    c.frameColor = TakeIntInRange(input, 0, 15);
    c.textColor = TakeIntInRange(input, 0, 15);
    c.highlightColor = TakeIntInRange(input, 0, 15);
    c.borderStyle = TakeIntInRange(input, 1, 4);
    in.roles = kStyles[static_cast<std::size_t>(c.borderStyle - 1)];
    in.style = BuiltInStyle(c.borderStyle);
    in.dateText = FieldsText(input, {{{1, 12, 2}, {1, 31, 2}, {1980, 9999, 4}}}, '-');
    in.timeText = FieldsText(input, {{{0, 23, 2}, {0, 59, 2}, {0, 59, 2}}}, ':');
    c.boardName = Str255(TakeRandomLengthString(input, 300));
    c.sysopName = Str255(TakeRandomLengthString(input, 300));
    c.scrollStopText = Str255(TakeRandomLengthString(input, 300));
    in.line = Str255(TakeRest(input));
    return in;
}

void CheckStyle(const Inputs& in) {
    const BorderStyle& s = in.style;
    const std::array<char, 10> got = {s.horizontal, s.vertical, s.topLeft,    s.topTee,    s.topRight,
                                      s.leftTee,    s.rightTee, s.bottomLeft, s.bottomTee, s.bottomRight};
    Require(std::string_view(got.data(), got.size()) == in.roles, "the built-in style's characters");
}

// A blank, the left corner, 76 Horizontal and the right corner, with the
// inner dividers at 13 and 70.
std::string EdgeRow(const Inputs& in, Role left, Role tee, Role right) {
    std::string row = std::string(" ") + Of(in, left) + std::string(76, Horizontal(in)) + Of(in, right);
    row[12] = Of(in, tee);
    row[69] = Of(in, tee);
    return row;
}

void CheckTopBorder(const Inputs& in) {
    const RowForms top = TopBorder(in.style, in.config);
    const std::string plain = EdgeRow(in, kTopLeft, kTopTee, kTopRight);
    Require(top.plain.Length() == kStandardRow, "the top border is 79 characters");
    Require(top.plain.View() == plain, "the top border's plain form");
    Require(top.mono.View() == Attribute(0, 15) + std::string(kClearScreen) + plain, "the top border's mono form");
    Require(top.color.View() == ColorAttribute(in, in.config.frameColor) + std::string(kClearScreen) + plain,
            "the top border's colour form");
}

void CheckTitleRow(const Inputs& in) {
    const RowForms title = TitleRow(in.style, in.config, in.dateText, in.timeText);
    const char v = Vertical(in);
    std::string row =
        std::string(" ") + v + in.dateText.ToString() + v + std::string(56, ' ') + v + in.timeText.ToString() + v;
    const std::string name = Centred(in.config.boardName.View());
    for (std::size_t i = 0; i < name.size() && i < row.size(); ++i) {
        if (name[i] != ' ') row[i] = name[i];
    }
    std::string color =
        WithVerticals(row, v, ColorAttribute(in, in.config.frameColor), ColorAttribute(in, in.config.highlightColor));
    const std::size_t last = color.rfind(v);
    color = last == std::string::npos ? std::string() : color.substr(0, last + 1);
    Require(title.plain.Length() == kStandardRow, "the title row is 79 characters");
    Require(title.plain.View() == row, "the title row's plain form");
    Require(title.color.View() == color, "the title row's colour form");
    Require(title.mono.Empty(), "only the top border has a mono form");
}

void CheckSeparator(const Inputs& in) {
    const Str255 separator = SeparatorRow(in.style);
    Require(separator.Length() == kStandardRow, "the separator is 79 characters");
    Require(separator.View() == EdgeRow(in, kLeftTee, kBottomTee, kRightTee), "the separator row");
}

void CheckBodyRow(const Inputs& in) {
    const RowForms body = BodyRow(in.style, in.config, in.line);
    const char v = Vertical(in);
    const std::string text = Padded(in.line.ToString(), 75);
    const std::string frame = ColorAttribute(in, in.config.frameColor);
    Require(body.plain.View() == Cut(std::string(" ") + v + " " + text + v), "the body row's plain form");
    Require(
        body.color.View() == Cut(" " + frame + v + ColorAttribute(in, in.config.textColor) + " " + text + frame + v),
        "the body row's colour form");
    Require(body.mono.Empty(), "only the top border has a mono form");
    if (in.line.Length() <= 75) Require(body.plain.Length() == kStandardRow, "a body row of a short line is 79");
    else Require(body.plain.Length() == std::min(kMaxText, 4 + in.line.Length()), "a long line pushes the frame right");
}

// A footer row holding text; name is its name, which keeps the row at 79
// characters up to fits characters.
void CheckFooterRow(const Inputs& in, const RowForms& row, const std::string& text, const Str255& name,
                    std::size_t fits, const char* what) {
    const char v = Vertical(in);
    const std::string plain = Cut(Padded(Cut(Padded(std::string(" ") + v, 40) + text), 78) + v);
    Require(row.plain.View() == plain, what);
    Require(row.color.View() == WithVerticals(plain, v, ColorAttribute(in, in.config.frameColor),
                                              ColorAttribute(in, in.config.textColor)),
            what);
    Require(row.mono.Empty(), "only the top border has a mono form");
    if (name.Length() <= fits) Require(row.plain.Length() == kStandardRow, what);
}

void CheckFooterRows(const Inputs& in) {
    const BulletinConfig& c = in.config;
    CheckFooterRow(in, SysopRow(in.style, c), c.sysopName.ToString() + ", SysOp", c.sysopName, 31,
                   "the SysOp row (79 characters for a name of up to 31)");
    CheckFooterRow(in, BoardRow(in.style, c), c.boardName.ToString(), c.boardName, 38,
                   "the board row (79 characters for a name of up to 38)");
}

void CheckTab(const Inputs& in) {
    const char h = Horizontal(in);
    const char v = Vertical(in);
    const char tee = Of(in, kTopTee);
    const RowForms bottom = BottomBorder(in.style, in.config);
    const std::string edge = std::string(" ") + Of(in, kBottomLeft) + std::string(29, h) + tee + std::string(17, h) +
                             tee + std::string(28, h) + Of(in, kBottomRight);
    Require(bottom.plain.Length() == kStandardRow, "the bottom border is 79 characters");
    Require(bottom.plain.View() == edge, "the bottom border's plain form");
    Require(bottom.color.View() == ColorAttribute(in, in.config.frameColor) + edge, "the bottom border's colour form");

    const std::string lead(31, ' ');
    const RowForms banner = BannerRow(in.style, in.config);
    Require(banner.plain.Length() == kTabRow, "the banner row is 50 characters");
    Require(banner.plain.View() == lead + v + std::string(kBanner) + v, "the banner row's plain form");
    Require(banner.color.View() == lead + v + ColorAttribute(in, in.config.highlightColor) + std::string(kBanner) +
                                       ColorAttribute(in, in.config.frameColor) + v,
            "the banner row's colour form");

    const Str255 under = UnderBannerRow(in.style);
    Require(under.Length() == kTabRow, "the under-banner row is 50 characters");
    Require(under.View() == lead + Of(in, kBottomLeft) + std::string(17, h) + Of(in, kBottomRight),
            "the under-banner row");
}

void CheckScrollStop(const Inputs& in) {
    const RowForms stop = ScrollStopLine(in.config);
    Require(stop.plain == in.config.scrollStopText, "the scroll-stop line's plain form is the text");
    Require(
        stop.color.View() == Cut(ColorAttribute(in, in.config.highlightColor) + in.config.scrollStopText.ToString()),
        "the scroll-stop line's colour form");
}

}  // namespace

void CheckComposeInput(const std::uint8_t* data, std::size_t size) {
    FuzzedInput input{data, size};
    const Inputs in = TakeInputs(input);
    CheckStyle(in);
    CheckTopBorder(in);
    CheckTitleRow(in);
    CheckSeparator(in);
    CheckBodyRow(in);
    CheckFooterRows(in);
    CheckTab(in);
    CheckScrollStop(in);
}
