// The web page of a colour bulletin: its text row for row the plain
// bulletin's glyphs, its colours the attributes the console's driver draws,
// and a self-contained HTML5 page.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "console_private.h"
#include "example_fixture.h"
#include "web/web.h"

namespace {

// The rows the console's driver draws from the bytes, fed whole: the rows that
// scroll off, then those on the screen up to the last with a glyph that is
// not a blank (as --view takes 0 and the hard space).
std::vector<PageRow> DrawnRows(std::string_view bytes) {
    std::vector<PageRow> rows;
    TextPage page;
    page.scrolledOff = &rows;
    AnsiState ansi;
    FeedAnsi(page, ansi, bytes);
    int last = kPageRows;
    while (last > 0 && std::all_of(RowAt(page, last).begin(), RowAt(page, last).end(), [](const Cell& cell) {
               return cell.character == ' ' || cell.character == 0 || cell.character == 0xFF;
           }))
        --last;
    for (int row = 1; row <= last; ++row) rows.push_back(RowAt(page, row));
    return rows;
}

// The page as the run makes it: the bytes fed in pieces of the given size.
std::string FedPage(std::string_view bytes, std::size_t piece, std::string_view title) {
    std::vector<PageRow> rows;
    DrawnPagePointer drawn = StartDrawnPage();
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        for (const PageRow& row : FeedDrawnPage(*drawn, bytes.substr(at, piece))) rows.push_back(row);
    for (const PageRow& row : RowsLeftOnPage(*drawn)) rows.push_back(row);
    return HtmlPage(rows, title);
}

// The PC palette, as the page must write it.
constexpr std::array<std::string_view, 16> kPalette = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

int PaletteIndex(std::string_view rgb) {
    const auto found = std::find(kPalette.begin(), kPalette.end(), rgb);
    EXPECT_NE(found, kPalette.end()) << rgb;
    return static_cast<int>(found - kPalette.begin());
}

// The attribute the page's <pre> is drawn in, from its style rule.
ScreenAttribute PreAttribute(const std::string& html) {
    const std::size_t rule = html.find("\npre{");
    const std::size_t color = html.find(";color:", rule) + 7;
    const std::size_t background = html.find(";background:", rule) + 12;
    EXPECT_EQ(html[background + 7], '}');
    return static_cast<ScreenAttribute>(PaletteIndex(html.substr(color, 7)) | PaletteIndex(html.substr(background, 7))
                                                                                  << 4);
}

// A cell of the page as its HTML shows it: the glyph and the attribute it is
// drawn in, its span's (class c1f: 1Fh) or the page's.
struct ShownCell {
    std::string glyph;
    ScreenAttribute attribute;
};
using ShownRow = std::vector<ShownCell>;

std::string Unescaped(std::string_view entity) {
    if (entity == "&amp;") return "&";
    if (entity == "&lt;") return "<";
    ADD_FAILURE() << "unexpected reference " << entity;
    return {};
}

// The rows of the page's <pre>, its tags taken off and its references undone,
// each glyph (one UTF-8 character) with the classes of the span around it.
std::vector<ShownRow> ShownRows(const std::string& html) {
    const std::size_t start = html.find("<pre>") + 5;
    const std::size_t end = html.find("</pre>");
    EXPECT_NE(end, std::string::npos);
    std::vector<ShownRow> rows(1);
    const ScreenAttribute page = PreAttribute(html);
    ScreenAttribute attribute = page;
    for (std::size_t at = start; at < end;) {
        if (html.compare(at, 13, "<span class=c") == 0) {
            EXPECT_EQ(attribute, page) << "a span in a span";
            EXPECT_EQ(html[at + 15], '>');
            attribute = static_cast<ScreenAttribute>(std::stoi(html.substr(at + 13, 2), nullptr, 16));
            at += 16;
        } else if (html.compare(at, 7, "</span>") == 0) {
            attribute = page;
            at += 7;
        } else if (html[at] == '\n') {
            rows.emplace_back();
            ++at;
        } else if (html[at] == '&') {
            const std::size_t semicolon = html.find(';', at);
            rows.back().push_back({Unescaped(std::string_view(html).substr(at, semicolon - at + 1)), attribute});
            at = semicolon + 1;
        } else {
            EXPECT_NE(html[at], '<') << "a tag in the text: " << html.substr(at, 20);
            std::size_t length = 1;
            while (at + length < end && (static_cast<unsigned char>(html[at + length]) & 0xC0) == 0x80) ++length;
            rows.back().push_back({html.substr(at, length), attribute});
            at += length;
        }
    }
    EXPECT_EQ(attribute, page) << "a span across the last line end";
    if (rows.back().empty()) rows.pop_back();  // the last row's line end
    return rows;
}

// The glyphs of a code page 437 text, the hard space as U+00A0.
std::string Glyphs(std::string_view text) {
    std::string glyphs;
    for (const char c : text) glyphs += c == '\xff' ? std::string("\u00a0") : std::string(GlyphUtf8(c));
    return glyphs;
}

std::string RowGlyphs(const ShownRow& row) {
    std::string glyphs;
    for (const ShownCell& cell : row) glyphs += cell.glyph;
    return glyphs.substr(0, glyphs.find_last_not_of(' ') + 1);
}

// Whether a shown cell looks as the driver drew it: a blank (the glyph of a
// space, NUL or the hard space) shows its background alone, bits 4-6.
bool LooksAsDrawn(const ShownCell& shown, const Cell& drawn) {
    const bool blank = drawn.character == ' ' || drawn.character == 0 || drawn.character == 0xFF;
    if (blank) return (shown.attribute & 0x70) == (drawn.attribute & 0x70);
    return shown.attribute == drawn.attribute;
}

std::string Title(const std::string& html) {
    const std::size_t start = html.find("<title>") + 7;
    return html.substr(start, html.find("</title>") - start);
}

// The example's colour bulletin, drawn by the driver, shows the plain
// bulletin's glyphs row for row, its scroll-stop line included.
TEST(WebPage, TheTextIsThePlainBulletinsGlyphsRowForRow) {
    const std::vector<ShownRow> shown = ShownRows(FedPage(ExampleFile("BLTG"), 4096, "Test Board"));
    const std::vector<std::string> plain = RowsOf(ExampleFile("BLTA"));
    ASSERT_EQ(shown.size(), plain.size());
    for (std::size_t row = 0; row < plain.size(); ++row) {
        SCOPED_TRACE(row + 1);
        EXPECT_EQ(shown[row].size(), static_cast<std::size_t>(kPageColumns));
        EXPECT_EQ(RowGlyphs(shown[row]), Glyphs(plain[row]));
    }
}

// Every cell looks as the driver drew it; the example's colours (background
// 1, frame 15, text 7, highlight 14) where the bulletin's rules put them, the
// frame's the page's own.
TEST(WebPage, EveryCellIsInTheColoursTheDriverDrewItIn) {
    const std::vector<PageRow> rows = DrawnRows(ExampleFile("BLTG"));
    const std::string html = FedPage(ExampleFile("BLTG"), 4096, "Test Board");
    const std::vector<ShownRow> shown = ShownRows(html);
    ASSERT_EQ(shown.size(), rows.size());
    for (std::size_t row = 0; row < rows.size(); ++row)
        for (std::size_t column = 0; column < rows[row].size(); ++column)
            ASSERT_TRUE(LooksAsDrawn(shown[row][column], rows[row][column]))
                << "row " << row + 1 << ", column " << column + 1 << ": shown in " << int{shown[row][column].attribute}
                << ", drawn in " << int{rows[row][column].attribute};
    EXPECT_EQ(PreAttribute(html), 0x1F);
    EXPECT_EQ(shown[0][1].attribute, 0x1F);      // the top border
    EXPECT_EQ(shown[1][2].attribute, 0x1E);      // the date
    EXPECT_EQ(shown[3][3].attribute, 0x17);      // a body row's text
    EXPECT_EQ(shown[3][1].attribute, 0x1F);      // its frame
    EXPECT_EQ(shown.back()[0].attribute, 0x1E);  // the scroll-stop line
    EXPECT_EQ(RowGlyphs(shown.back()), "Press a key");
}

// A span for each run of cells that look otherwise in the page's attribute
// (the first cell's, blink taken off), none across a line end: blanks on the
// page's background in none, blanks on another in one.
TEST(WebPage, ASpanForEachRunThatLooksOtherwiseInThePagesAttribute) {
    const auto rowOf = [](std::initializer_list<std::pair<std::string_view, ScreenAttribute>> runs) {
        PageRow row;
        std::size_t column = 0;
        for (const auto& [text, attribute] : runs)
            for (const char c : text) row[column++] = {static_cast<std::uint8_t>(c), attribute};
        for (; column < row.size(); ++column) row[column] = {' ', 0x17};
        return row;
    };
    const PageRow first = rowOf({{"ab", 0x9F}, {"c", 0x1F}, {"  ", 0x1E}, {"d", 0x1E}, {"  ", 0x4E}, {"e", 0xCE}});
    const PageRow second = rowOf({{"f", 0x1F}, {" x ", 0x1F}, {"g", 0x07}});
    const std::string html = HtmlPage({first, second}, "");
    EXPECT_EQ(PreAttribute(html), 0x1F);
    const std::string pad(kPageColumns - 9, ' ');
    const std::string rows =
        "<span class=c9f>ab</span>c  <span class=c1e>d</span><span class=c4e>  </span>"
        "<span class=cce>e</span>" +
        pad + "\n" + "f x <span class=c07>g</span>" + std::string(kPageColumns - 5, ' ') + "\n";
    EXPECT_NE(html.find("<pre>" + rows + "</pre>"), std::string::npos);
}

// Rows of many runs (blanks, HTML's own characters, glyphs, attributes that
// share a background or blink): every cell shows its glyph and looks as it
// was drawn, however the row's runs fall.
TEST(WebPage, EveryCellOfRowsOfManyRunsLooksAsDrawn) {
    const std::string characters = std::string("ab \0\xff&<\"\xba\xdb", 10);
    const ScreenAttribute attributes[] = {0x1F, 0x17, 0x1E, 0x9F, 0x4E, 0x07, 0x70};
    unsigned seed = 7;
    const auto next = [&seed](unsigned below) {
        seed = seed * 1103515245 + 12345;
        return (seed >> 16) % below;
    };
    std::vector<PageRow> rows(200);
    for (PageRow& row : rows) {
        for (std::size_t column = 0; column < row.size();) {
            const Cell cell{static_cast<std::uint8_t>(characters[next(characters.size())]),
                            attributes[next(std::size(attributes))]};
            for (std::size_t run = 1 + next(12); run > 0 && column < row.size(); --run) row[column++] = cell;
        }
    }
    const std::vector<ShownRow> shown = ShownRows(HtmlPage(rows, "T"));
    ASSERT_EQ(shown.size(), rows.size());
    for (std::size_t row = 0; row < rows.size(); ++row) {
        ASSERT_EQ(shown[row].size(), rows[row].size()) << "row " << row + 1;
        for (std::size_t column = 0; column < rows[row].size(); ++column) {
            const Cell& drawn = rows[row][column];
            EXPECT_EQ(shown[row][column].glyph, Glyphs(std::string(1, static_cast<char>(drawn.character))));
            ASSERT_TRUE(LooksAsDrawn(shown[row][column], drawn)) << "row " << row + 1 << ", column " << column + 1;
        }
    }
}

// Every character at every column, among characters that stand for
// themselves, in the page's attribute, in one of another background or in
// one of the page's background: its glyph (or reference) where it stands, in
// a span where it would look otherwise, however the row's cells are taken,
// one at a time or eight at once.
TEST(WebPage, EveryCharacterAtEveryColumnIsItsOwnText) {
    const auto text = [](std::uint8_t c) {
        switch (c) {
        case '&': return std::string("&amp;");
        case '<': return std::string("&lt;");
        case 0xFF: return std::string("\u00a0");
        default: return std::string(GlyphUtf8(c));
        }
    };
    for (int character = 0; character < 256; ++character)
        for (std::size_t column = 0; column < kPageColumns; ++column)
            for (const ScreenAttribute own : {0x1F, 0x2E, 0x17}) {
                PageRow row;
                row.fill({'x', 0x1F});
                row[column] = {static_cast<std::uint8_t>(character), own};
                const std::string before = std::string(column, 'x');
                const std::string after = std::string(kPageColumns - column - 1, 'x');
                const std::string cell = text(static_cast<std::uint8_t>(character));
                const bool blank = character == ' ' || character == 0 || character == 0xFF;
                const bool spanned = own == 0x2E || (own == 0x17 && !blank);
                const std::string span = own == 0x2E ? "<span class=c2e>" : "<span class=c17>";
                const std::string expected = before + (spanned ? span + cell + "</span>" : cell) + after + "\n";
                std::string html;
                AppendHtmlRow(html, row, 0x1F);
                ASSERT_EQ(html, expected) << "character " << character << ", column " << column + 1;
            }
}

// & and < are references (" and > need none outside an attribute), the hard space U+00A0, character 0
// a blank and the control characters their glyphs, in the rows and the title.
TEST(WebPage, CharactersAreTheirGlyphsEscapedInTheRowsAndTheTitle) {
    const std::string text = "&<>\"\xff\x01\x7f\xdb";
    PageRow row;
    for (std::size_t column = 0; column < text.size(); ++column)
        row[column].character = static_cast<std::uint8_t>(text[column]);
    row[text.size()].character = 0;
    const std::string html = HtmlPage({row}, text);
    const std::string escaped = "&amp;&lt;>\"\u00a0\u263a\u2302\u2588";
    EXPECT_EQ(Title(html), escaped);
    EXPECT_NE(html.find("<pre>" + escaped + "  "), std::string::npos);
}

// One file that needs nothing else: HTML5 in English and UTF-8, inline
// style, no script, nothing fetched; blink stopped where motion is unwanted.
TEST(WebPage, IsOneSelfContainedHtml5File) {
    const std::string html = FedPage(ExampleFile("BLTG"), 4096, "Test Board");
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"));
    EXPECT_TRUE(html.ends_with("</pre>\n</main>\n</body>\n</html>\n"));
    EXPECT_EQ(Title(html), "Test Board");
    for (const char* absent : {"<script", "src=", "href=", "url(", "@import", "<link"})
        EXPECT_EQ(html.find(absent), std::string::npos) << absent;
    const std::string blinking =
        R"([class^="c8"],[class^="c9"],[class^="ca"],[class^="cb"],[class^="cc"],[class^="cd"],[class^="ce"],)"
        R"([class^="cf"])";
    EXPECT_NE(html.find(blinking + "{animation:blink 1s step-end infinite}"), std::string::npos);
    EXPECT_NE(html.find("@media (prefers-reduced-motion: reduce){" + blinking + "{animation:none}}"),
              std::string::npos);
    EXPECT_NE(html.find("line-height:1;"), std::string::npos);
    EXPECT_NE(html.find("\n[class$=\"6\"]{color:#aa5500}"), std::string::npos);  // brown, as the PC shows it
    EXPECT_NE(html.find("\n[class^=\"c1\"],[class^=\"c9\"]{background:linear-gradient(#0000aa,#0000aa)"),
              std::string::npos);
}

// Fed in pieces of any size, however the pieces split rows and sequences, the
// page is the one of the rows the driver draws from the bytes whole: the rows
// that scroll off kept, oldest first, the blank rows after the last drawn not.
TEST(WebPage, FedInPiecesItIsThePageOfTheRowsDrawnWhole) {
    std::string scrolling = "\x1b[2J";
    for (int row = 1; row <= 30; ++row)
        scrolling += "\x1b[0;3" + std::to_string(row % 8) + "mRow " + std::to_string(row) + "\r\n";
    scrolling += "\r\n\r\n";
    for (const std::string& bytes : {ExampleFile("BLTG"), scrolling, std::string()}) {
        const std::vector<PageRow> rows = DrawnRows(bytes);
        for (const std::size_t piece : {1, 7, 64, 65536}) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(FedPage(bytes, piece, "T"), HtmlPage(rows, "T"));
        }
    }
    const std::vector<ShownRow> shown = ShownRows(FedPage(scrolling, 5, "T"));
    ASSERT_EQ(shown.size(), 30u);
    EXPECT_EQ(RowGlyphs(shown.front()), "Row 1");
    EXPECT_EQ(RowGlyphs(shown.back()), "Row 30");
}

}  // namespace
