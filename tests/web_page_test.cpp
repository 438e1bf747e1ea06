// The web page of a colour bulletin: its text row for row the plain
// bulletin's glyphs, its colours the attributes the console's driver draws,
// and a self-contained HTML5 page.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "console_private.h"
#include "example_fixture.h"
#include "web/web.h"

namespace {

// The rows the console's driver draws from the bytes, fed whole, as the web
// copy draws them: the rows that scroll off, then those on the screen up to
// the last with a cell drawn in, the cells nothing was drawn in kCanvasCell.
std::vector<PageRow> DrawnRows(std::string_view bytes) {
    DrawnPagePointer drawn = StartDrawnPage(Erasures::Canvas);
    std::vector<PageRow> rows = FeedDrawnPage(*drawn, bytes);
    for (const PageRow& row : RowsLeftOnPage(*drawn)) rows.push_back(row);
    return rows;
}

// The page as the run makes it: the bytes fed in pieces of the given size.
std::string FedPage(std::string_view bytes, std::size_t piece, std::string_view title) {
    std::vector<PageRow> rows;
    DrawnPagePointer drawn = StartDrawnPage(Erasures::Canvas);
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

// The attribute the page's <main> is drawn in, from its style rule: its
// colour and its background (--b, which its rows are painted in).
ScreenAttribute PageAttribute(const std::string& html) {
    const std::size_t rule = html.find("\nmain{");
    const std::size_t color = html.find(";color:", rule) + 7;
    const std::size_t background = html.find(";--b:", rule) + 5;
    EXPECT_EQ(html[background + 7], '}');
    return static_cast<ScreenAttribute>(PaletteIndex(html.substr(color, 7)) | PaletteIndex(html.substr(background, 7))
                                                                                  << 4);
}

// A cell of the page as its HTML shows it: the glyph and the attribute it is
// drawn in, its element's (class c1f: 1Fh) or the page's, and whether it is
// hidden from screen readers; drawn: in an <i> whose class names its glyph.
struct ShownCell {
    std::string glyph;
    ScreenAttribute attribute;
    bool hidden = false;
    bool drawn = false;
};
using ShownRow = std::vector<ShownCell>;

std::string Unescaped(std::string_view entity) {
    if (entity == "&amp;") return "&";
    if (entity == "&lt;") return "<";
    ADD_FAILURE() << "unexpected reference " << entity;
    return {};
}

// An element's start tag, as the page writes them: <span>, <span
// class=c1f>, either with " aria-hidden=true"; a drawn cell's <i class=G>
// or <i class=c1Gf>, G a glyph. Its length, or 0.
struct Start {
    std::size_t length = 0;
    ScreenAttribute attribute = 0;
    bool hidden = false;
    std::string drawnGlyph;  // of an <i>
};

// The page's own drawn glyph, whose cells (<i></i>) have no class: the
// glyph its style's content gives them below one device pixel.
std::string OwnDrawnGlyph(const std::string& html) {
    const std::string rule = "main i:not([class])::before{content:\"";
    const std::size_t at = html.find(rule);
    if (at == std::string::npos) return {};
    return html.substr(at + rule.size(), html.find('"', at + rule.size()) - at - rule.size());
}

Start StartAt(const std::string& html, std::size_t at, ScreenAttribute page) {
    Start start;
    std::size_t end = html.find('>', at);
    if (end == std::string::npos) return start;
    std::string tag = html.substr(at, end + 1 - at);
    const std::string hidden = " aria-hidden=true>";
    start.hidden = tag.ends_with(hidden);
    if (start.hidden) tag = tag.substr(0, tag.size() - hidden.size()) + ">";
    start.attribute = page;
    if (tag == "<i>") {
        start.drawnGlyph = OwnDrawnGlyph(html);
        if (start.drawnGlyph.empty()) return {};
    } else if (tag.starts_with("<i class=")) {
        if (start.hidden) return {};
        std::string name = tag.substr(9, tag.size() - 10);
        if (name.starts_with("c") && name.size() > 3) {
            start.attribute = static_cast<ScreenAttribute>(std::stoi(name.substr(1, 1) + name.back(), nullptr, 16));
            name = name.substr(2, name.size() - 3);
        }
        start.drawnGlyph = name;
    } else if (tag.starts_with("<span class=c") && tag.size() == 16) {
        start.attribute = static_cast<ScreenAttribute>(std::stoi(tag.substr(13, 2), nullptr, 16));
    } else if (tag != "<span>") {
        return {};
    }
    start.length = end + 1 - at;
    return start;
}

// The rows of the page's <main>, a <div> each, its tags taken off and its
// references undone, each glyph (one UTF-8 character) with what its element
// makes of it; a drawn cell's glyph is its class's, and it holds no text.
// Text outside an element may be blanks alone.
std::vector<ShownRow> ShownRows(const std::string& html) {
    const std::size_t start = html.find("<main>\n") + 7;
    const std::size_t end = html.find("</main>");
    EXPECT_NE(end, std::string::npos);
    std::vector<ShownRow> rows;
    const ScreenAttribute page = PageAttribute(html);
    bool inRow = false;
    std::optional<Start> element;
    for (std::size_t at = start; at < end;) {
        if (html.compare(at, 5, "<div>") == 0) {
            EXPECT_FALSE(inRow) << "a row in a row";
            inRow = true;
            rows.emplace_back();
            at += 5;
        } else if (html.compare(at, 7, "</div>\n") == 0) {
            EXPECT_TRUE(inRow && !element) << "a row's end in an element, or outside a row";
            inRow = false;
            at += 7;
        } else if (html.compare(at, 7, "</span>") == 0) {
            EXPECT_TRUE(element) << "an end of no such element";
            element.reset();
            at += 7;
        } else if (html[at] == '<') {
            const Start tag = StartAt(html, at, page);
            EXPECT_NE(tag.length, 0u) << "a tag of no such element: " << html.substr(at, 40);
            EXPECT_TRUE(inRow && !element) << "an element in an element, or outside a row";
            if (tag.length == 0) return rows;
            at += tag.length;
            if (tag.drawnGlyph.empty()) {
                element = tag;
                continue;
            }
            EXPECT_EQ(html.compare(at, 4, "</i>"), 0) << "a drawn cell with text: " << html.substr(at, 20);
            at += 4;
            if (!rows.empty()) rows.back().push_back({tag.drawnGlyph, tag.attribute, false, true});
        } else {
            EXPECT_TRUE(inRow) << "text outside a row: " << html.substr(at, 20);
            std::string glyph;
            if (html[at] == '&') {
                const std::size_t semicolon = html.find(';', at);
                glyph = Unescaped(std::string_view(html).substr(at, semicolon - at + 1));
                at = semicolon + 1;
            } else {
                std::size_t length = 1;
                while (at + length < end && (static_cast<unsigned char>(html[at + length]) & 0xC0) == 0x80) ++length;
                glyph = html.substr(at, length);
                at += length;
            }
            ShownCell cell{glyph, page};
            if (element) {
                cell = {glyph, element->attribute, element->hidden};
            } else {
                EXPECT_TRUE(glyph == " " || glyph == "\u00a0") << "a glyph outside an element: " << glyph;
            }
            if (!rows.empty()) rows.back().push_back(cell);
        }
    }
    EXPECT_FALSE(inRow) << "a row without its end";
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

bool IsBlank(const Cell& cell) { return cell.character == ' ' || cell.character == 0 || cell.character == 0xFF; }

// The frame's and the blocks' glyphs (B3h-DFh), drawn as geometry with no
// text; the three shades (B0h-B2h), text that screen readers skip.
bool DrawnGlyph(std::uint8_t character) { return character >= 0xB3 && character <= 0xDF; }
bool ShadeGlyph(std::uint8_t character) { return character >= 0xB0 && character <= 0xB2; }

// Whether a shown cell looks as the driver drew it: a blank (the glyph of a
// space, NUL or the hard space) shows its background alone, bits 4-6; a
// shade is hidden, a frame or block glyph drawn.
bool LooksAsDrawn(const ShownCell& shown, const Cell& drawn) {
    if (IsBlank(drawn)) return !shown.drawn && (shown.attribute & 0x70) == (drawn.attribute & 0x70);
    return shown.attribute == drawn.attribute && shown.hidden == ShadeGlyph(drawn.character) &&
           shown.drawn == DrawnGlyph(drawn.character);
}

// Every cell of the rows as the page shows it; the cells past a shown row's
// end show nothing, as blanks on black do.
void ExpectRowsShownAsDrawn(const std::vector<ShownRow>& shown, const std::vector<PageRow>& rows) {
    ASSERT_EQ(shown.size(), rows.size());
    for (std::size_t row = 0; row < rows.size(); ++row) {
        ASSERT_LE(shown[row].size(), rows[row].size());
        for (std::size_t column = 0; column < rows[row].size(); ++column) {
            const Cell& drawn = rows[row][column];
            if (column >= shown[row].size()) {
                ASSERT_TRUE(IsBlank(drawn) && (drawn.attribute & 0x70) == 0)
                    << "row " << row + 1 << ", column " << column + 1 << " left out, drawn in " << int{drawn.attribute};
                continue;
            }
            ASSERT_EQ(shown[row][column].glyph, Glyphs(std::string(1, static_cast<char>(drawn.character))))
                << "row " << row + 1 << ", column " << column + 1;
            ASSERT_TRUE(LooksAsDrawn(shown[row][column], drawn))
                << "row " << row + 1 << ", column " << column + 1 << ": shown in " << int{shown[row][column].attribute}
                << ", drawn in " << int{drawn.attribute};
        }
    }
}

std::string Between(const std::string& html, std::string_view from, std::string_view to) {
    const std::size_t start = html.find(from);
    if (start == std::string::npos) return "(none)";
    return html.substr(start + from.size(), html.find(to, start) - start - from.size());
}

std::string Title(const std::string& html) { return Between(html, "<title>", "</title>"); }

// The example's colour bulletin, drawn by the driver, shows the plain
// bulletin's glyphs row for row, its scroll-stop line included, each row as
// long as the plain one: the cells after it, where nothing was drawn, are
// left to the page's black, as the picture leaves them.
TEST(WebPage, TheTextIsThePlainBulletinsGlyphsRowForRow) {
    const std::vector<ShownRow> shown = ShownRows(FedPage(ExampleFile("BLTG"), 4096, "Test Board"));
    const std::vector<std::string> plain = RowsOf(ExampleFile("BLTA"));
    ASSERT_EQ(shown.size(), plain.size());
    for (std::size_t row = 0; row < plain.size(); ++row) {
        SCOPED_TRACE(row + 1);
        EXPECT_EQ(shown[row].size(), plain[row].size());
        EXPECT_EQ(RowGlyphs(shown[row]), Glyphs(plain[row]));
    }
}

// Every cell looks as the driver drew it; the example's colours (background
// 1, frame 15, text 7, highlight 14) where the bulletin's rules put them, the
// frame's the page's own; the frame drawn, with no text for a screen reader,
// the words text.
TEST(WebPage, EveryCellIsInTheColoursTheDriverDrewItIn) {
    const std::vector<PageRow> rows = DrawnRows(ExampleFile("BLTG"));
    const std::string html = FedPage(ExampleFile("BLTG"), 4096, "Test Board");
    const std::vector<ShownRow> shown = ShownRows(html);
    ExpectRowsShownAsDrawn(shown, rows);
    EXPECT_EQ(PageAttribute(html), 0x1F);
    EXPECT_EQ(shown[0][1].attribute, 0x1F);  // the top border
    EXPECT_TRUE(shown[0][1].drawn);
    EXPECT_EQ(shown[0].size(), 79u);         // nothing drawn in column 80
    EXPECT_EQ(shown[1][2].attribute, 0x1E);  // the date
    EXPECT_EQ(shown[3][3].attribute, 0x17);  // a body row's text
    EXPECT_FALSE(shown[3][3].hidden);
    EXPECT_EQ(shown[3][1].attribute, 0x1F);  // its frame
    EXPECT_TRUE(shown[3][1].drawn);
    EXPECT_EQ(shown.back()[0].attribute, 0x1E);  // the scroll-stop line
    EXPECT_EQ(RowGlyphs(shown.back()), "Press a key");
    EXPECT_EQ(shown.back().size(), 11u);
}

// The runs' elements: none for blanks on the page's background; a span for
// each run of text glyphs (and the blanks after it on its background) and
// for a run of blanks on another background, with the class of its
// attribute where it is not the page's (the first cell's, blink taken off);
// a hidden span for a run of shades; an empty <i> of its glyph for each
// cell of another frame or block glyph, with no class for the page's own
// (of those in its attribute the one the most rows hold, here the first of
// two that one row holds each: ║ before ═); none across a line end. The
// cells after the last that shows anything (blanks on black) are left out.
TEST(WebPage, AnElementForEachRunOfGlyphsOrOfBlanksThatLookOtherwise) {
    const auto rowOf = [](std::initializer_list<std::pair<std::string_view, ScreenAttribute>> runs,
                          ScreenAttribute rest) {
        PageRow row;
        std::size_t column = 0;
        for (const auto& [text, attribute] : runs)
            for (const char c : text) row[column++] = {static_cast<std::uint8_t>(c), attribute};
        for (; column < row.size(); ++column) row[column] = {' ', rest};
        return row;
    };
    const PageRow first =
        rowOf({{"ab", 0x9F}, {"c", 0x1F}, {"  ", 0x1E}, {"d", 0x1E}, {"  ", 0x4E}, {"e", 0xCE}}, 0x17);
    const PageRow second = rowOf({{" f", 0x1F}, {" x ", 0x1F}, {"g", 0x07}}, 0x17);
    const PageRow third = rowOf(
        {{"\xcd\xcd\xcd", 0x1F}, {"\xba\xba", 0x1F}, {"\xcd", 0x1E}, {"\xb0\xb0", 0x1F}, {"\xb1", 0x4E}, {" ", 0x1F}},
        0x07);
    const std::string html = HtmlPage({first, second, third}, "");
    EXPECT_EQ(PageAttribute(html), 0x1F);
    const std::string rows =
        "<div><span class=c9f>ab</span><span>c  </span><span class=c1e>d</span><span class=c4e>  </span>"
        "<span class=cce>e</span>" +
        std::string(kPageColumns - 9, ' ') + "</div>\n" + "<div> <span>f x </span><span class=c07>g</span>" +
        std::string(kPageColumns - 6, ' ') + "</div>\n" +
        "<div><i class=\u2550></i><i class=\u2550></i><i class=\u2550></i><i></i><i></i>"
        "<i class=c1\u2550e></i>"
        "<span aria-hidden=true>\u2591\u2591</span><span class=c4e aria-hidden=true>\u2592</span> </div>\n";
    EXPECT_NE(html.find("<main>\n" + rows + "</main>"), std::string::npos) << html.substr(html.find("<main>"));
}

// Rows of many runs (blanks, HTML's own characters, glyphs, frame and block
// glyphs, attributes that share a background or blink, blanks on black):
// every cell shows its glyph and looks as it was drawn, however the row's
// runs fall.
TEST(WebPage, EveryCellOfRowsOfManyRunsLooksAsDrawn) {
    const std::string characters = std::string("ab \0\xff&<\"\xba\xdb\xcd\xb0\xdd", 13);
    const ScreenAttribute attributes[] = {0x1F, 0x17, 0x1E, 0x9F, 0x4E, 0x07, 0x70, 0x00};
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
    ExpectRowsShownAsDrawn(ShownRows(HtmlPage(rows, "T")), rows);
}

// A row of a character at one column among 'x's in the page's attribute, as
// the rules above make it: the 'x's a span, and the character in it when it
// looks alike there (in the page's attribute, or a blank on its background),
// in an element of its own otherwise (a span; a hidden one for a shade; an
// empty <i> for a drawn glyph, with no class for the page's own); a blank in
// column 1 on the page's background stands outside.
std::string ExpectedRow(std::uint8_t character, std::size_t column, ScreenAttribute own, std::uint8_t ownGlyph) {
    const std::string text = character == '&'    ? "&amp;"
                             : character == '<'  ? "&lt;"
                             : character == 0xFF ? "\u00a0"
                                                 : std::string(GlyphUtf8(character));
    const bool blank = IsBlank({character, own});
    const bool onPage = own == 0x1F || (blank && (own & 0x70) == 0x10);
    const auto xs = [](std::size_t count) { return count == 0 ? "" : "<span>" + std::string(count, 'x') + "</span>"; };
    const std::string before = xs(column), after = xs(kPageColumns - column - 1);
    if (onPage && !DrawnGlyph(character) && !ShadeGlyph(character)) {
        if (column == 0 && blank) return "<div>" + text + after + "</div>\n";
        return "<div><span>" + std::string(column, 'x') + text + std::string(kPageColumns - column - 1, 'x') +
               "</span></div>\n";
    }
    const std::string digits = own == 0x1F ? "" : own == 0x2E ? "2e" : "17";
    std::string element;
    if (DrawnGlyph(character)) {
        const std::string name = digits.empty() ? text : "c" + digits.substr(0, 1) + text + digits.substr(1);
        element = digits.empty() && character == ownGlyph ? "<i></i>" : "<i class=" + name + "></i>";
    } else {
        const std::string open = "<span" + (digits.empty() ? "" : " class=c" + digits);
        element = open + (ShadeGlyph(character) ? " aria-hidden=true>" : ">") + text + "</span>";
    }
    return "<div>" + before + element + after + "</div>\n";
}

// Every character at every column, in the page's attribute, in one of
// another background or in one of the page's background, on a page with
// and without a drawn glyph of its own: its glyph (or reference) where it
// stands, in the element the rules give it, however the row's cells are
// taken, one at a time or eight at once.
TEST(WebPage, EveryCharacterAtEveryColumnIsItsOwnText) {
    for (const std::uint8_t ownGlyph : {0x00, 0xBA})
        for (int character = 0; character < 256; ++character)
            for (std::size_t column = 0; column < kPageColumns; ++column)
                for (const ScreenAttribute own : {0x1F, 0x2E, 0x17}) {
                    PageRow row;
                    row.fill({'x', 0x1F});
                    row[column] = {static_cast<std::uint8_t>(character), own};
                    std::string html;
                    AppendHtmlRow(html, row, {0x1F, ownGlyph});
                    ASSERT_EQ(html, ExpectedRow(static_cast<std::uint8_t>(character), column, own, ownGlyph))
                        << "character " << character << ", column " << column + 1 << ", attribute " << int{own};
                }
}

// A row made from the line of the row before it, when it is the same row,
// is the line the rule makes of it: rows alike, and rows that differ from
// the one before in one cell's character or attribute alone, at either end
// or in the middle, one after the other.
TEST(WebPage, ARowAfterAnotherIsTheLineTheRuleMakes) {
    PageRow body;
    body.fill(kCanvasCell);
    const std::string_view text = " \xba The quick brown fox & <dog> \xb1\xff\xba";
    for (std::size_t column = 0; column < text.size(); ++column)
        body[column] = {static_cast<std::uint8_t>(text[column]), 0x1F};
    const auto changed = [&](std::size_t column, Cell cell) {
        PageRow row = body;
        row[column] = cell;
        return row;
    };
    PageRow blank;
    blank.fill({' ', 0x17});
    const std::vector<PageRow> rows = {body,
                                       body,
                                       changed(0, {'x', 0x1F}),
                                       changed(0, {' ', 0x1E}),
                                       body,
                                       changed(79, {' ', 0x00}),
                                       changed(79, {' ', 0x10}),
                                       changed(79, {' ', 0x10}),
                                       changed(20, {'y', 0x1F}),
                                       changed(20, {'q', 0x9F}),
                                       blank,
                                       blank,
                                       body};
    for (const HtmlPageLook look : {HtmlPageLook{0x1F, 0xBA}, HtmlPageLook{0x17, 0}}) {
        HtmlRowMemo memo;
        for (std::size_t at = 0; at < rows.size(); ++at) {
            std::array<char, kHtmlRowRoom> byRule;
            std::array<char, kHtmlRowRoom> after;
            const char* const ruleEnd = PutHtmlRow(byRule.data(), rows[at], look);
            const char* const afterEnd = PutHtmlRowAfter(after.data(), rows[at], look, memo);
            ASSERT_EQ(std::string_view(after.data(), static_cast<std::size_t>(afterEnd - after.data())),
                      std::string_view(byRule.data(), static_cast<std::size_t>(ruleEnd - byRule.data())))
                << "row " << at;
        }
    }
}

// The page's own drawn glyph: of the drawn glyphs in the page's attribute,
// the one the most of its first screen's rows hold (each row counted once,
// the first in code page order of a tie), none without one; its cells are
// drawn by a rule of their own, and its glyph shown below one device pixel.
TEST(WebPage, ThePagesOwnDrawnGlyphIsTheOneMostRowsHold) {
    const auto rowOf = [](std::string_view text, ScreenAttribute attribute) {
        PageRow row;
        row.fill({' ', 0x1F});
        for (std::size_t column = 0; column < text.size(); ++column)
            row[column] = {static_cast<std::uint8_t>(text[column]), attribute};
        return row;
    };
    const PageRow border = rowOf("\xc9\xcd\xcd\xcd\xcd\xcd\xbb", 0x1F);  // ╔═════╗
    const PageRow body = rowOf("\xba text \xba", 0x1F);                  // ║ text ║
    std::vector<PageRow> rows = {border, body, body, border};
    EXPECT_EQ(HtmlPageLookOf(rows).drawnGlyph, 0xBA);
    EXPECT_EQ(HtmlPageLookOf({&border, 1}).drawnGlyph, 0xBB);  // ╗ before ╔ and ═, one row each
    EXPECT_EQ(HtmlPageLookOf({}).drawnGlyph, 0);
    PageRow elsewhere = rowOf(" ", 0x1F);
    elsewhere[1] = {0xBA, 0x1E};  // in another attribute than the page's
    EXPECT_EQ(HtmlPageLookOf({&elsewhere, 1}).drawnGlyph, 0);
    rows.insert(rows.begin(), kHtmlLookRows - 1, border);  // ║ past the first screen
    EXPECT_EQ(HtmlPageLookOf(rows).drawnGlyph, 0xBB);
    const std::string html = HtmlPage({border, body}, "T");
    EXPECT_EQ(OwnDrawnGlyph(html), "\u2551");
    EXPECT_NE(html.find("\nmain i:not([class]){background:"), std::string::npos);
    EXPECT_NE(html.find("<div><i></i> <span>text </span><i></i>  "), std::string::npos);
}

// & and < are references (" and > need none outside an attribute), the hard space U+00A0, character 0
// a blank and the control characters their glyphs, in the rows and the title; the description names
// the board with " a reference too.
TEST(WebPage, CharactersAreTheirGlyphsEscapedInTheRowsAndTheTitle) {
    const std::string text = "&<>\"\xff\x01\x7f\xdb";
    PageRow row;
    for (std::size_t column = 0; column < text.size(); ++column)
        row[column].character = static_cast<std::uint8_t>(text[column]);
    row[text.size()].character = 0;
    const std::string html = HtmlPage({row}, text);
    EXPECT_EQ(Title(html), "&amp;&lt;>\"\u00a0\u263a\u2302\u2588");
    EXPECT_EQ(Between(html, "<meta name=\"description\" content=\"", "\">"),
              "A bulletin of &amp;&lt;>&quot;\u00a0\u263a\u2302\u2588, as its callers see it");
    EXPECT_NE(html.find("<div><span>&amp;&lt;>\"\u00a0\u263a\u2302</span><i></i></div>\n"), std::string::npos);
}

// A board without a name (or one of blanks) gives the page a title all the same.
TEST(WebPage, APageOfABoardWithoutANameIsTitledBulletin) {
    for (const std::string_view board : {"", "   ", "\xff"}) {
        const std::string html = HtmlPage({}, board);
        EXPECT_EQ(Title(html), "Bulletin");
        EXPECT_EQ(Between(html, "<meta name=\"description\" content=\"", "\">"), "A bulletin, as its callers see it");
    }
}

// One file that needs nothing else: HTML5 in English and UTF-8, a title and
// a description, inline style, no script, nothing fetched (the one URL the
// font's data: URL, a WOFF font); blink stopped where motion is unwanted.
TEST(WebPage, IsOneSelfContainedHtml5File) {
    const std::string html = FedPage(ExampleFile("BLTG"), 4096, "Test Board");
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"));
    EXPECT_TRUE(html.ends_with("</div>\n</main>\n</body>\n</html>\n"));
    EXPECT_EQ(Title(html), "Test Board");
    EXPECT_NE(html.find("<meta name=\"description\" content=\"A bulletin of Test Board, as its callers see it\">\n"),
              std::string::npos);
    for (const char* absent : {"<script", "src=", "href=", "@import", "<link"})
        EXPECT_EQ(html.find(absent), std::string::npos) << absent;
    const std::string font = "src:url(data:font/woff;base64,d09GR";  // "wOFF"
    EXPECT_NE(html.find(font), std::string::npos);
    EXPECT_EQ(html.find("url("), html.find(font) + 4);
    EXPECT_EQ(html.find("url(", html.find(font) + 5), std::string::npos);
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
