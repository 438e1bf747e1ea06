#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "compose/compose.h"
#include "example_config.h"
#include "example_fixture.h"

namespace {

std::string N(std::size_t count, char c) { return std::string(count, c); }
std::string Blanks(std::size_t count) { return N(count, ' '); }
Str255 S(const std::string& text) { return Str255(std::string_view(text)); }

// Style 1 bytes.
const std::string V = "\xBA";

// Attributes on a blue background: white frame, light grey text, yellow highlight.
const std::string kFrame = "\x1b[0;44;1;37m";
const std::string kText = "\x1b[0;44;37m";
const std::string kHigh = "\x1b[0;44;1;33m";

const std::string kDate = "07-04-1993";
const std::string kTime = "09:05:03";
const std::string kBanner = "Placardsmith\xFFv1.1";

const BorderStyle kDouble = BuiltInStyle(1);

RowForms Title(const BulletinConfig& config) { return TitleRow(kDouble, config, S(kDate), S(kTime)); }

BulletinConfig WithBoard(const std::string& name) {
    BulletinConfig config = ExampleConfig();
    config.boardName = S(name);
    return config;
}

BulletinConfig WithSysop(const std::string& name) {
    BulletinConfig config = ExampleConfig();
    config.sysopName = S(name);
    return config;
}

// The worked example, row by row, in every form, against its hand-checked files.

struct ExampleRows {
    std::vector<std::string> plain = RowsOf(ExampleFile("BLTA"));
    std::vector<std::string> mono = RowsOf(ExampleFile("BLTM"));
    std::vector<std::string> color = RowsOf(ExampleFile("BLTG"));
};

TEST(ComposeExample, EveryRowInEveryFormIsTheExamplesOwn) {
    const ExampleRows example;
    const BulletinConfig config = ExampleConfig();
    const std::vector<RowForms> rows = {
        TopBorder(kDouble, config),
        TitleRow(kDouble, config, Str255(kMaskedDate), Str255(kMaskedTime)),
        RowForms{SeparatorRow(kDouble), Str255(), SeparatorRow(kDouble)},
        BodyRow(kDouble, config, "Hello world"),
        SysopRow(kDouble, config),
        BoardRow(kDouble, config),
        BottomBorder(kDouble, config),
        BannerRow(kDouble, config),
        RowForms{UnderBannerRow(kDouble), Str255(), UnderBannerRow(kDouble)},
        ScrollStopLine(config),
    };
    ASSERT_EQ(example.plain.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].plain.ToString(), example.plain[i]) << "row " << i + 1;
        EXPECT_EQ(rows[i].color.ToString(), example.color[i]) << "row " << i + 1;
        // Only the top border has a mono form of its own; every other row is plain there.
        const std::string mono = i == 0 ? rows[i].mono.ToString() : rows[i].plain.ToString();
        EXPECT_EQ(mono, example.mono[i]) << "row " << i + 1;
    }
}

TEST(ComposeExample, ProgramBannerHasHardSpace) { EXPECT_EQ(ProgramBanner().ToString(), kBanner); }

// The four styles, from their table of bytes.

struct StyleCase {
    int number;
    std::string bytes;  // Horizontal, Vertical, TopLeft ... BottomRight
};

class ComposeStyles : public testing::TestWithParam<StyleCase> {};

TEST_P(ComposeStyles, FrameRowsUseTheStyleBytes) {
    const std::string& b = GetParam().bytes;
    const char h = b[0], v = b[1], topLeft = b[2], topTee = b[3], topRight = b[4], leftTee = b[5], rightTee = b[7],
               bottomLeft = b[8], bottomTee = b[9], bottomRight = b[10];
    const BorderStyle style = BuiltInStyle(GetParam().number);
    // The cross (the seventh character) belongs to the style, but no row draws it.
    const std::string got = {style.horizontal, style.vertical, style.topLeft,  style.topTee,     style.topRight,
                             style.leftTee,    b[6],           style.rightTee, style.bottomLeft, style.bottomTee,
                             style.bottomRight};
    EXPECT_EQ(got, b);

    const BulletinConfig config = ExampleConfig();
    EXPECT_EQ(TopBorder(style, config).plain.ToString(),
              std::string(" ") + topLeft + N(10, h) + topTee + N(56, h) + topTee + N(8, h) + topRight);
    EXPECT_EQ(SeparatorRow(style).ToString(),
              std::string(" ") + leftTee + N(10, h) + bottomTee + N(56, h) + bottomTee + N(8, h) + rightTee);
    EXPECT_EQ(BottomBorder(style, config).plain.ToString(),
              std::string(" ") + bottomLeft + N(29, h) + topTee + N(17, h) + topTee + N(28, h) + bottomRight);
    EXPECT_EQ(BodyRow(style, config, "").plain.ToString(), std::string(" ") + v + Blanks(76) + v);
    EXPECT_EQ(BannerRow(style, config).plain.ToString(), Blanks(31) + v + kBanner + v);
    EXPECT_EQ(UnderBannerRow(style).ToString(), Blanks(31) + bottomLeft + N(17, h) + bottomRight);
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, ComposeStyles,
                         testing::Values(StyleCase{1, "\xCD\xBA\xC9\xCB\xBB\xCC\xCE\xB9\xC8\xCA\xBC"},
                                         StyleCase{2, "\xC4\xB3\xDA\xC2\xBF\xC3\xC5\xB4\xC0\xC1\xD9"},
                                         StyleCase{3, "\xCD\xB3\xD5\xD1\xB8\xC6\xD8\xB5\xD4\xCF\xBE"},
                                         StyleCase{4, "\xC4\xBA\xD6\xD2\xB7\xC7\xD7\xB6\xD3\xD0\xBD"}));

// Title row: board names of every length that matters.

struct TitleCase {
    std::string name;
    std::string plain;
    std::string color;
};

class ComposeTitle : public testing::TestWithParam<TitleCase> {};

TEST_P(ComposeTitle, NameOverlaysTheRow) {
    const RowForms title = Title(WithBoard(GetParam().name));
    EXPECT_EQ(title.plain.ToString(), GetParam().plain);
    EXPECT_EQ(title.color.ToString(), GetParam().color);
}

const std::string FV = kFrame + V;
const std::string FVH = kFrame + V + kHigh;

INSTANTIATE_TEST_SUITE_P(
    Names, ComposeTitle,
    testing::Values(
        // Empty: date, time and blanks only.
        TitleCase{"", " " + V + kDate + V + Blanks(56) + V + kTime + V,
                  " " + FVH + kDate + FVH + Blanks(56) + FVH + kTime + FV},
        // 55 characters start at column 14, just clear of the left divider.
        TitleCase{N(55, 'X'), " " + V + kDate + V + N(55, 'X') + " " + V + kTime + V,
                  " " + FVH + kDate + FVH + N(55, 'X') + " " + FVH + kTime + FV},
        // 56 characters cover the left divider: one colour switch fewer.
        TitleCase{N(56, 'X'), " " + V + kDate + N(56, 'X') + " " + V + kTime + V,
                  " " + FVH + kDate + N(56, 'X') + " " + FVH + kTime + FV},
        // 58 characters cover the date's last digit and stop next to the right divider.
        TitleCase{N(58, 'X'), " " + V + "07-04-199" + N(58, 'X') + V + kTime + V,
                  " " + FVH + "07-04-199" + N(58, 'X') + FVH + kTime + FV},
        // 59 characters cover both dividers.
        TitleCase{N(59, 'X'), " " + V + "07-04-199" + N(59, 'X') + kTime + V,
                  " " + FVH + "07-04-199" + N(59, 'X') + kTime + FV},
        // 77 characters leave only the Vertical at column 2; the colour form ends after it.
        TitleCase{N(77, 'X'), " " + V + N(77, 'X'), " " + FV},
        // From 78 characters every Vertical is replaced and the colour form is empty.
        TitleCase{N(78, 'X'), " " + N(78, 'X'), ""}, TitleCase{N(79, 'X'), " " + N(78, 'X'), ""},
        // 80 characters and more are not centred and cover columns 1 to 79.
        TitleCase{N(80, 'X'), N(79, 'X'), ""}, TitleCase{N(200, 'X'), N(79, 'X'), ""},
        // Blanks of the name never overwrite; the colour form stops at the last Vertical left.
        TitleCase{"A" + Blanks(76) + "B", " A" + kDate + V + Blanks(56) + V + kTime + "B",
                  " A" + kDate + FVH + Blanks(56) + FV},
        // A Vertical inside the name is coloured like the frame.
        TitleCase{"A" + V + "B", " " + V + kDate + V + Blanks(26) + "A" + V + "B" + Blanks(27) + V + kTime + V,
                  " " + FVH + kDate + FVH + Blanks(26) + "A" + FVH + "B" + Blanks(27) + FVH + kTime + FV}));

// Body rows: padding, overlong lines and the 255-character limit.

struct BodyCase {
    std::string line;
    std::string plain;
    std::string color;
};

class ComposeBody : public testing::TestWithParam<BodyCase> {};

TEST_P(ComposeBody, FramesTheLine) {
    const RowForms body = BodyRow(kDouble, ExampleConfig(), S(GetParam().line));
    EXPECT_EQ(body.plain.ToString(), GetParam().plain);
    EXPECT_EQ(body.color.ToString(), GetParam().color);
}

const std::string kBodyStart = " " + kFrame + V + kText + " ";

INSTANTIATE_TEST_SUITE_P(
    Lines, ComposeBody,
    testing::Values(BodyCase{"", " " + V + Blanks(76) + V, kBodyStart + Blanks(75) + FV},
                    // Control and high characters pass through.
                    BodyCase{"\t\x1b[5m\xFF", " " + V + " \t\x1b[5m\xFF" + Blanks(69) + V,
                             kBodyStart + "\t\x1b[5m\xFF" + Blanks(69) + FV},
                    // 75 characters put the closing Vertical at column 79, 76 push it to 80.
                    BodyCase{N(75, 'a'), " " + V + " " + N(75, 'a') + V, kBodyStart + N(75, 'a') + FV},
                    BodyCase{N(76, 'a'), " " + V + " " + N(76, 'a') + V, kBodyStart + N(76, 'a') + FV},
                    // The colour form keeps its closing Vertical up to 217 characters.
                    BodyCase{N(217, 'a'), " " + V + " " + N(217, 'a') + V, kBodyStart + N(217, 'a') + FV},
                    BodyCase{N(218, 'a'), " " + V + " " + N(218, 'a') + V, kBodyStart + N(218, 'a') + kFrame},
                    // The plain form keeps it up to 251 characters.
                    BodyCase{N(251, 'a'), " " + V + " " + N(251, 'a') + V, kBodyStart + N(230, 'a')},
                    BodyCase{N(252, 'a'), " " + V + " " + N(252, 'a'), kBodyStart + N(230, 'a')},
                    BodyCase{N(255, 'a'), " " + V + " " + N(252, 'a'), kBodyStart + N(230, 'a')}));

// Body rows composed into a file's bytes from the spans are BodyRow's forms,
// cut where BodyRow's are, for every style, every length of colour sequence
// and the line lengths where a piece meets the 255-character cut or the
// tail's one move meets the row's room; the bytes past the room of 255 are
// never touched.

struct ComposedCase {
    int frameColor;
    int textColor;
};

class ComposeBodyInPlace : public testing::TestWithParam<ComposedCase> {};

TEST_P(ComposeBodyInPlace, EqualsBodyRow) {
    BulletinConfig config = ExampleConfig();
    config.frameColor = GetParam().frameColor;
    config.textColor = GetParam().textColor;
    constexpr char kGuard = '\x7F';
    for (int styleNumber = 1; styleNumber <= kBorderStyleCount; ++styleNumber) {
        const BorderStyle style = BuiltInStyle(styleNumber);
        const BodyRowLayout layout = BodyRowLayoutOf(style, config);
        for (const std::size_t length : {0,   1,   74,  75,  76,  200, 212, 213, 216, 217, 218, 219,
                                         220, 229, 230, 231, 232, 233, 251, 252, 253, 254, 255}) {
            const std::string line = N(length, 'x');
            const RowForms expected = BodyRow(style, config, S(line));
            std::string plain(Str255::kMaxLength + 8, kGuard);
            std::string mono = plain;
            std::string color = plain;
            const BodyRowLengths lengths = ComposeBodyRows(layout, line, {plain.data(), mono.data(), color.data()});
            SCOPED_TRACE("style " + std::to_string(styleNumber) + ", line of " + std::to_string(length));
            for (const auto& [out, written, form] :
                 {std::tuple{plain, lengths.plain, expected.plain}, std::tuple{mono, lengths.plain, expected.plain},
                  std::tuple{color, lengths.color, expected.color}}) {
                EXPECT_EQ(out.substr(0, written), form.ToString());
                EXPECT_EQ(out.substr(Str255::kMaxLength), N(out.size() - Str255::kMaxLength, kGuard));
            }
        }
    }
}

// Dark colours make sequences of 10 characters, bright ones of 12.
INSTANTIATE_TEST_SUITE_P(Colours, ComposeBodyInPlace,
                         testing::Values(ComposedCase{15, 7}, ComposedCase{7, 15}, ComposedCase{0, 1},
                                         ComposedCase{9, 14}));

// SysOp and board rows.

struct FooterCase {
    bool sysop;  // the SysOp row, otherwise the board row
    std::string name;
    std::string plain;
    std::string color;
};

class ComposeFooter : public testing::TestWithParam<FooterCase> {};

TEST_P(ComposeFooter, NameFromColumn41) {
    const FooterCase& c = GetParam();
    const RowForms row = c.sysop ? SysopRow(kDouble, WithSysop(c.name)) : BoardRow(kDouble, WithBoard(c.name));
    EXPECT_EQ(row.plain.ToString(), c.plain);
    EXPECT_EQ(row.color.ToString(), c.color);
}

const std::string kFooterStart = " " + V + Blanks(38);
const std::string kFooterColorStart = " " + kFrame + V + kText + Blanks(38);
const std::string FVT = kFrame + V + kText;

INSTANTIATE_TEST_SUITE_P(
    Names, ComposeFooter,
    testing::Values(FooterCase{true, "", kFooterStart + ", SysOp" + Blanks(31) + V,
                               kFooterColorStart + ", SysOp" + Blanks(31) + FVT},
                    // Up to 31 characters the closing Vertical stays at column 79.
                    FooterCase{true, N(31, 'n'), kFooterStart + N(31, 'n') + ", SysOp" + V,
                               kFooterColorStart + N(31, 'n') + ", SysOp" + FVT},
                    FooterCase{true, N(32, 'n'), kFooterStart + N(32, 'n') + ", SysOp" + V,
                               kFooterColorStart + N(32, 'n') + ", SysOp" + FVT},
                    // Past 255 characters the suffix and the closing Vertical are cut.
                    FooterCase{true, N(210, 'n'), kFooterStart + N(210, 'n') + ", Sys",
                               kFooterColorStart + N(193, 'n')},
                    // The colour form loses part of its trailing attribute, then its closing Vertical.
                    FooterCase{true, N(170, 'n'), kFooterStart + N(170, 'n') + ", SysOp" + V,
                               kFooterColorStart + N(170, 'n') + ", SysOp" + kFrame + V + kText.substr(0, 3)},
                    FooterCase{true, N(180, 'n'), kFooterStart + N(180, 'n') + ", SysOp" + V,
                               kFooterColorStart + N(180, 'n') + ", SysOp" + kFrame.substr(0, 6)},
                    FooterCase{true, "A" + V + "B", kFooterStart + "A" + V + "B, SysOp" + Blanks(28) + V,
                               kFooterColorStart + "A" + FVT + "B, SysOp" + Blanks(28) + FVT},
                    FooterCase{false, "", " " + V + Blanks(76) + V, " " + FVT + Blanks(76) + FVT},
                    // For the board row the limit is 38 characters.
                    FooterCase{false, N(38, 'b'), kFooterStart + N(38, 'b') + V, kFooterColorStart + N(38, 'b') + FVT},
                    FooterCase{false, N(39, 'b'), kFooterStart + N(39, 'b') + V, kFooterColorStart + N(39, 'b') + FVT},
                    FooterCase{false, "A" + V + "B", kFooterStart + "A" + V + "B" + Blanks(35) + V,
                               kFooterColorStart + "A" + FVT + "B" + Blanks(35) + FVT}));

// Scroll-stop line.

TEST(ComposeScrollStop, PlainIsTheTextColourAddsTheHighlight) {
    BulletinConfig config = ExampleConfig();
    config.scrollStopText = "Press any key";
    RowForms stop = ScrollStopLine(config);
    EXPECT_EQ(stop.plain.ToString(), "Press any key");
    EXPECT_EQ(stop.color.ToString(), kHigh + "Press any key");

    config.scrollStopText = "";
    stop = ScrollStopLine(config);
    EXPECT_EQ(stop.plain.ToString(), "");
    EXPECT_EQ(stop.color.ToString(), kHigh);
}

}  // namespace
