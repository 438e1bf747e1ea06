// The colour bulletins read by a terminal nobody here wrote: libvterm at
// 80x25, fed the bytes as a BBS caller's terminal gets them (code page 437
// turned into UTF-8), must hold in every cell the glyph and colours that the
// console's own page holds after the same bytes. The DOS console and a VT
// terminal differ by design in one place a bulletin can reach, named in its
// own test below.
#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "console_private.h"
#include "example_fixture.h"
#include "run_files.h"

namespace {

// The bulletin's bytes as a caller's UTF-8 terminal receives them: controls
// and escape sequences as they are, every other byte its code page 437 glyph.
std::string AsCallerTerminalGetsIt(std::string_view bytes) {
    std::string utf8;
    for (const char byte : bytes) {
        const auto code = static_cast<std::uint8_t>(byte);
        if (code < 0x20 || code == kDelete) utf8 += byte;
        else if (code < 0x80) utf8 += byte;
        else utf8 += GlyphUtf8(code);
    }
    return utf8;
}

char32_t FirstCodePoint(std::string_view utf8) {
    const Utf8Char decoded = NextUtf8(utf8);
    return decoded.codePoint < 0 ? U'?' : static_cast<char32_t>(decoded.codePoint);
}

// A cell as both sides can say it: glyph, PC colour numbers, bold, blink.
struct SeenCell {
    char32_t glyph = U' ';
    int foreground = 7;  // 0-7; bold gives the bright half
    int background = 0;
    bool bold = false;
    bool blink = false;
    friend bool operator==(const SeenCell&, const SeenCell&) = default;
};

std::string Describe(const SeenCell& cell) {
    char text[96];
    std::snprintf(text, sizeof text, "U+%04X fg %d bg %d%s%s", static_cast<unsigned>(cell.glyph), cell.foreground,
                  cell.background, cell.bold ? " bold" : "", cell.blink ? " blink" : "");
    return text;
}

SeenCell OursAt(const TextPage& page, int column, int row) {
    const Cell cell = CellAt(page, column, row);
    const std::string_view glyph = GlyphUtf8(cell.character);
    return {FirstCodePoint(glyph), cell.attribute & 7, (cell.attribute >> 4) & 7, (cell.attribute & 8) != 0,
            (cell.attribute & 0x80) != 0};
}

// An SGR colour as a PC colour number: the default foreground is the DOS
// console's light grey, the default background its black.
int PcColorOfVterm(const VTermColor& color, int whenDefault) {
    if (!VTERM_COLOR_IS_INDEXED(&color)) return whenDefault;
    return PcColorOf(color.indexed.idx & 7);
}

struct Terminal {
    std::unique_ptr<VTerm, void (*)(VTerm*)> vt{vterm_new(kPageRows, kPageColumns), vterm_free};
    VTermScreen* screen = nullptr;

    Terminal() {
        vterm_set_utf8(vt.get(), 1);
        screen = vterm_obtain_screen(vt.get());
        vterm_screen_reset(screen, 1);
    }
    void Feed(std::string_view bytes) {
        const std::string utf8 = AsCallerTerminalGetsIt(bytes);
        vterm_input_write(vt.get(), utf8.data(), utf8.size());
    }
    SeenCell At(int column, int row) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
        SeenCell seen;
        seen.glyph = cell.chars[0] == 0 ? U' ' : cell.chars[0];
        const bool defaultForeground = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg);
        const bool defaultBackground = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
        seen.foreground = defaultForeground ? 7 : PcColorOfVterm(cell.fg, 7);
        seen.background = defaultBackground ? 0 : PcColorOfVterm(cell.bg, 0);
        seen.bold = cell.attrs.bold != 0;
        seen.blink = cell.attrs.blink != 0;
        return seen;
    }
    int CursorRow() const {
        VTermPos position{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt.get()), &position);
        return position.row + 1;
    }
};

struct Ours {
    TextPage page;
    AnsiState ansi;
    void Feed(std::string_view bytes) { FeedAnsi(page, ansi, bytes); }
};

// Feeds a bulletin row by row to both and compares the whole page after each.
void ExpectSameEveryRow(const std::string& bulletin) {
    Terminal terminal;
    Ours ours;
    int rowNumber = 0;
    for (const std::string& row : RowsOf(bulletin)) {
        ++rowNumber;
        const std::string bytes = row + "\r\n";
        terminal.Feed(bytes);
        ours.Feed(bytes);
        int differences = 0;
        for (int line = 1; line <= kPageRows; ++line)
            for (int column = 1; column <= kPageColumns; ++column) {
                const SeenCell mine = OursAt(ours.page, column, line);
                const SeenCell theirs = terminal.At(column, line);
                if (mine == theirs || ++differences > 3) continue;
                ADD_FAILURE() << "after bulletin row " << rowNumber << ", cell " << column << "," << line << ": ours "
                              << Describe(mine) << ", libvterm " << Describe(theirs);
            }
        if (differences > 0) return;
    }
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// A text that reaches every part of a row: code page 437 letters and frames,
// a blank line, a line that fills the body row, lines that push the frame
// out and wrap, a hard space, and more rows than the page holds.
std::string TestText() {
    std::vector<std::string> lines = {
        "Caf\x82 au lait, \x9C"
        "3, 25\xF8 in the shade, \xE1 and \xE6 and \xEA",
        "",
        "\xC9\xCD\xCD\xBB \xDA\xC4\xC4\xBF \xB0\xB1\xB2\xDB a frame of its own",
        std::string(75, '='),
        std::string(86, 'L'),  // 90 columns: the frame out by 11, wrapped
        std::string(170, 'W'),
        "a hard\xFFspace",
    };
    for (int number = 1; number <= 30; ++number) lines.push_back("Row " + std::to_string(number));
    return Lines(lines);
}

struct StyleCase {
    int style;
    std::vector<std::string> colors;  // background, frame, text, highlight
};

class VtermBulletin : public ::testing::TestWithParam<StyleCase> {};

TEST(VtermExample, TheExampleBulletinReadsTheSame) { ExpectSameEveryRow(ExampleFile("BLTG")); }

TEST_P(VtermBulletin, EveryBorderStyleReadsTheSame) {
    const StyleCase& test = GetParam();
    const std::filesystem::path folder = FreshFolder("vterm-");
    // The example's configuration in the case's colours and style.
    std::string config = ExampleConfigWithLine(8, std::to_string(test.style));
    for (int line = 1; line <= 4; ++line) config = ExampleConfigWithLine(config, line, test.colors[line - 1]);
    WriteFile(folder / "BULLET.CFG", config);
    WriteFile(folder / "TEXT", TestText());
    const std::string run = "cd '" + folder.string() + "' && " + PLACARDSMITH_BINARY + " --batch TEXT Y";
    ASSERT_EQ(std::system(run.c_str()), 0);
    ExpectSameEveryRow(ReadFile(folder / "TEXTG"));
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Styles, VtermBulletin,
                         ::testing::Values(StyleCase{1, {"1", "11", "15", "14"}}, StyleCase{2, {"0", "10", "7", "12"}},
                                           StyleCase{3, {"4", "14", "15", "11"}}, StyleCase{4, {"7", "0", "8", "9"}}));

// By design: the DOS console moves to the next row as soon as column 80 is
// written, a VT terminal only when the next character comes. A row exactly
// 80 wide (a body line of 76 characters) and its CR LF therefore leave an
// empty row under it on the DOS console and none on a VT terminal; the
// console keeps the DOS behaviour, which is what the bulletin's callers had.
TEST(VtermDifference, ARowOfExactlyEightyColumnsWrapsAtOnceOnDosOnly) {
    Terminal terminal;
    Ours ours;
    const std::string row = std::string(80, 'X') + "\r\n";
    terminal.Feed(row);
    ours.Feed(row);
    EXPECT_EQ(terminal.CursorRow(), 2);
    EXPECT_EQ(ours.page.row, 3);
    for (int column = 1; column <= kPageColumns; ++column)
        EXPECT_EQ(OursAt(ours.page, column, 1), terminal.At(column, 1)) << "column " << column;
}

}  // namespace
