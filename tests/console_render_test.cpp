// The renderer: the page drawn on the host as a terminal shows it. A small
// model of the host terminal takes the renderer's bytes and must end up
// showing exactly the page; it refuses anything the renderer should never send.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console_private.h"

namespace {

// Take cuts the renderer's bytes into sequences and characters; Control and Put apply them to the
// cells, the cursor and the current attribute. It is stricter than a real terminal: what the
// renderer has no reason to send is recorded in problem, not ignored or clamped. The state lives
// on between calls, so one model can follow a series of frames.
struct HostModel {
    int columns = kPageColumns;
    int rows = kPageRows;
    std::vector<std::string> glyphs;  // UTF-8 per cell, row by row
    std::vector<ScreenAttribute> attributes;
    int column = 1;
    int row = 1;
    ScreenAttribute attribute = 0x07;
    bool cursorVisible = true;
    std::string problem;  // the first thing the renderer should not have sent

    // Cells start as "?" on attribute 0, not as blanks, so a frame that neither clears nor draws
    // them shows up as a difference.
    HostModel(int c, int r)
        : columns(c),
          rows(r),
          glyphs(static_cast<std::size_t>(c * r), "?"),
          attributes(static_cast<std::size_t>(c * r), 0) {}

    // The first problem is kept because later ones often just follow from it.
    void Fail(const std::string& what) {
        if (problem.empty()) problem = what;
    }

    // Splits at semicolons: "0;1;44;37" gives 0, 1, 44, 37. An empty string or an empty field
    // gives 0, so there is at least one number and callers may read n[0] unchecked.
    std::vector<int> Numbers(const std::string& parameters) {
        std::vector<int> numbers{0};
        for (const char c : parameters) {
            if (c == ';') numbers.push_back(0);
            else numbers.back() = numbers.back() * 10 + (c - '0');
        }
        return numbers;
    }

    void Sgr(const std::string& parameters) {
        // SGR counts colours with red as 1 and blue as 4, the PC attribute with blue as 1 and red
        // as 4. The table turns one order into the other, for foreground and background alike.
        static const int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        // Applied from left to right on the current attribute. For "0;1;44;37": 0 gives 0x07, 1
        // gives 0x0F, 44 gives 0x1F with blue as background, and 37 leaves 0x1F.
        for (const int n : Numbers(parameters)) {
            if (n == 0) attribute = 0x07;
            else if (n == 1) attribute |= 0x08;
            else if (n == 5) attribute |= 0x80;
            else if (n >= 30 && n <= 37) attribute = static_cast<ScreenAttribute>((attribute & 0xF8) | kPc[n - 30]);
            else if (n >= 40 && n <= 47)
                attribute = static_cast<ScreenAttribute>((attribute & 0x8F) | kPc[n - 40] << 4);
            else Fail("SGR " + parameters);
        }
    }

    // Takes just four kinds of sequence: colours, the full clear, cursor placement, and cursor
    // show or hide. Whatever else has the form of a control sequence is a failure, even one that a
    // real terminal would ignore.
    void Control(const std::string& parameters, char final) {
        if (final == 'm') return Sgr(parameters);
        if (final == 'J' && parameters == "2") {
            std::fill(glyphs.begin(), glyphs.end(), " ");
            // Cleared cells take the attribute in force, so a clear without a reset before it
            // would leave coloured blanks. The cursor stays where it was.
            std::fill(attributes.begin(), attributes.end(), attribute);
            return;
        }
        if (final == 'H') {
            const std::vector<int> n = Numbers(parameters);
            // A missing or zero parameter means 1, so a bare H goes to the top left corner. A
            // position off the host is refused here, while a real terminal would clamp it and hide
            // the mistake.
            row = std::max(1, n[0]);
            column = n.size() > 1 ? std::max(1, n[1]) : 1;
            if (row > rows || column > columns) Fail("cursor placed off the host: " + parameters);
            return;
        }
        if (parameters == "?25" && (final == 'l' || final == 'h')) {
            cursorVisible = final == 'h';
            return;
        }
        Fail("sequence " + parameters + final);
    }

    void Put(const std::string& glyph) {
        // There is no wrap: after a row's last cell the column stands one past the edge, and
        // another character without a move first is a failure. Terminals differ in what they do at
        // that point, so the renderer must not lean on it.
        if (column > columns || row > rows) return Fail("a character past the host's edge");
        const std::size_t at = static_cast<std::size_t>((row - 1) * columns + column - 1);
        glyphs[at] = glyph;
        attributes[at] = attribute;
        ++column;
    }

    // One UTF-8 character at bytes[i]; its length, or 0 when it is not valid.
    static std::size_t Utf8Length(const std::string& bytes, std::size_t i) {
        // char may be signed; as an unsigned value, bytes from 0x80 up compare and mask as
        // intended.
        const auto b = static_cast<unsigned char>(bytes[i]);
        const std::size_t n = b < 0x80             ? 1
                              : (b & 0xE0) == 0xC0 ? 2
                              : (b & 0xF0) == 0xE0 ? 3
                              : (b & 0xF8) == 0xF0 ? 4
                                                   : 0;
        // Catches a stray continuation byte as well as a character cut off by the end of the
        // bytes, before the loop reads past them.
        if (n == 0 || i + n > bytes.size()) return 0;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return 0;
        // A lead byte of n bytes keeps its low 7 - n bits. For E2 95 91, n is 3 and the mask 0x0F:
        // 2, then 0x95, then 0x2551, the double vertical line.
        char32_t cp = n == 1 ? b : b & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        // The smallest code point that needs n bytes. A lower one is an overlong form, as C0 80
        // for character 0, and is refused along with surrogates and values past 10FFFF.
        const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
        // Such characters are valid UTF-8, but a terminal may act on them instead of drawing them.
        // CR and LF are refused too, so the renderer has to place the cursor by sequence.
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return 0;  // no controls, C1 included
        return n;
    }

    // Each call must hold whole sequences and whole characters, since nothing unfinished is
    // carried over. A malformed byte ends the call at once, because where the next item starts is
    // then unknown.
    void Take(const std::string& bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            if (bytes[i] == '\x1b') {
                if (i + 1 >= bytes.size() || bytes[i + 1] != '[') return Fail("ESC not followed by [");
                std::size_t j = i + 2;
                // Stops at the first byte that cannot be a parameter and takes it as the final
                // one: for ESC [5;10H the parameters are "5;10" and the final byte is H.
                while (j < bytes.size() &&
                       (std::isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';' || bytes[j] == '?'))
                    ++j;
                if (j >= bytes.size()) return Fail("unfinished sequence");
                Control(bytes.substr(i + 2, j - i - 2), bytes[j]);
                i = j + 1;
                continue;
            }
            const std::size_t n = Utf8Length(bytes, i);
            if (n == 0) return Fail("not a printable UTF-8 character at byte " + std::to_string(i));
            Put(bytes.substr(i, n));
            i += n;
        }
    }

    // The first cell of the view (viewRows rows from page cell left+1, top+1)
    // that the host shows differently.
    std::string Difference(const TextPage& page, int left, int top, int viewRows) const {
        for (int r = 1; r <= viewRows; ++r)
            for (int c = 1; c <= std::min(columns, kPageColumns); ++c) {
                // The index counts in the host's columns, not the page's: on a host 132 wide, row
                // 2 starts at 132. The page's cell is found separately, through the view's offset.
                const std::size_t at = static_cast<std::size_t>((r - 1) * columns + c - 1);
                const Cell cell = CellAt(page, c + left, r + top);
                // Both sides use GlyphUtf8, so a wrong entry in that table would not show here;
                // All256CharactersAreValidUtf8Glyphs checks some glyphs by value.
                if (glyphs[at] != GlyphUtf8(cell.character) || attributes[at] != cell.attribute)
                    return "cell " + std::to_string(c) + "," + std::to_string(r);
            }
        return "";
    }
};

// The host shows the page through the view that shown describes, with the
// cursor in it.
void ExpectShows(const HostModel& host, const TextPage& page, const HostFrame& shown = {}) {
    // Worked out from the host's size alone, not asked of the renderer. 80x24 has no notice and
    // shows 24 rows, 60x20 shows 19 above its notice, and 132x50 shows all 25.
    const bool notice = host.columns < kPageColumns || host.rows < kPageRows - 1;
    const int viewRows = std::min(kPageRows, notice ? host.rows - 1 : host.rows);
    EXPECT_EQ(host.problem, "");
    EXPECT_EQ(host.Difference(page, shown.viewLeft, shown.viewTop, viewRows), "");
    EXPECT_EQ(host.cursorVisible, page.cursorVisible);
    // The place of a hidden cursor is not compared, because the renderer does not send moves for
    // it.
    if (host.cursorVisible) {
        EXPECT_EQ(host.column, page.column - shown.viewLeft);
        EXPECT_EQ(host.row, page.row - shown.viewTop);
    }
}

// The text of a host row.
std::string HostRow(const HostModel& host, int row) {
    std::string text;
    for (int column = 1; column <= host.columns; ++column)
        text += host.glyphs[static_cast<std::size_t>((row - 1) * host.columns + column - 1)];
    return text;
}

// Neighbouring rows differ in letters and in colour, so a view that is off by a row or a column is
// noticed. A row has 80 cells and 80 % 26 is 2, so row 1 starts with A, row 2 with C, while the
// attributes repeat every three rows.
TextPage PatternPage() {
    ScreenImage image{};
    for (std::size_t i = 0; i < image.size(); i += 2) {
        image[i] = static_cast<std::uint8_t>('A' + i / 2 % 26);
        image[i + 1] = static_cast<std::uint8_t>(i / 160 % 3 == 0 ? 0x1F : i / 160 % 3 == 1 ? 0x4E : 0x07);
    }
    TextPage page;
    CopyImage(page, image);
    MoveTo(page, 12, 7);
    return page;
}

TEST(ConsoleRender, TheFirstFrameClearsTheHostAndDrawsTheWholePage) {
    const TextPage page = PatternPage();
    HostFrame shown;
    shown.columns = 132;
    shown.rows = 50;
    const std::string bytes = RenderFrame(shown, page);
    EXPECT_EQ(bytes.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
    HostModel host(132, 50);
    host.Take(bytes);
    ExpectShows(host, page);
    // Outside the page the bigger host shows nothing but the cleared screen.
    EXPECT_EQ(host.glyphs[80], " ");
    // Index 30 * 132 is the first cell of row 31, below the page's 25 rows; index 80 above is
    // column 81 of row 1, to its right.
    EXPECT_EQ(host.glyphs[static_cast<std::size_t>(30 * 132)], " ");
}

TEST(ConsoleRender, AnUnchangedPageSendsNothing) {
    const TextPage page = PatternPage();
    HostFrame shown;
    // Called for its effect on shown, which records what the host now displays. The second call
    // compares the page with that record.
    RenderFrame(shown, page);
    EXPECT_EQ(RenderFrame(shown, page), "");
}

TEST(ConsoleRender, OnlyTheChangedCellIsSent) {
    TextPage page;
    HostFrame shown;
    RenderFrame(shown, page);
    SetCell(page, 10, 5, Cell{'X', 0x1F});
    // Cursor off while drawing, the cell, the cursor back to the page's cursor.
    EXPECT_EQ(RenderFrame(shown, page), "\x1b[?25l\x1b[5;10H\x1b[0;1;44;37mX\x1b[1;1H\x1b[?25h");
}

TEST(ConsoleRender, ARunOfCellsIsOneMoveAndOneColourChange) {
    TextPage page;
    page.cursorVisible = false;
    HostFrame shown;
    RenderFrame(shown, page);
    page.attribute = 0x4E;
    MoveTo(page, 20, 3);
    WriteText(page, "Run");
    // With the page's cursor hidden, the hide, the return move and the show all fall away. 0x4E is
    // intensity, red background and brown foreground, hence 1, 41 and 33.
    EXPECT_EQ(RenderFrame(shown, page), "\x1b[3;20H\x1b[0;1;41;33mRun");
}

TEST(ConsoleRender, AttributesBecomeResetAndSetColours) {
    struct Case {
        ScreenAttribute attribute;
        const char* sgr;
    };
    // Each string starts with 0, since that clears the intensity or blink an earlier cell may have
    // left on. 0x8E, for example, is blink 5, intensity 1, background 0 as 40 and foreground 6 as
    // 33.
    const Case cases[] = {
        {0x07, "\x1b[0;40;37m"},   {0x0F, "\x1b[0;1;40;37m"},   {0x1F, "\x1b[0;1;44;37m"}, {0x17, "\x1b[0;44;37m"},
        {0x04, "\x1b[0;40;31m"},   {0x4E, "\x1b[0;1;41;33m"},   {0x30, "\x1b[0;46;30m"},   {0x65, "\x1b[0;43;35m"},
        {0x2A, "\x1b[0;1;42;32m"}, {0x8E, "\x1b[0;5;1;40;33m"}, {0xF1, "\x1b[0;5;47;34m"},
    };
    for (const Case& c : cases) {
        TextPage page;
        page.cursorVisible = false;
        // None of the cases is 0x70, so the host's last attribute differs from the one tested and
        // the renderer has to send the colours.
        FillPage(page, 0x70);
        HostFrame shown;
        RenderFrame(shown, page);
        SetCell(page, 1, 1, Cell{'x', c.attribute});
        EXPECT_EQ(RenderFrame(shown, page), "\x1b[1;1H" + std::string(c.sgr) + "x") << int{c.attribute};
    }
}

TEST(ConsoleRender, TheCursorFollowsThePageAndItsVisibility) {
    TextPage page;
    HostFrame shown;
    HostModel host(80, 25);
    host.Take(RenderFrame(shown, page));
    MoveTo(page, 40, 20);
    EXPECT_EQ(RenderFrame(shown, page), "\x1b[20;40H");
    page.cursorVisible = false;
    EXPECT_EQ(RenderFrame(shown, page), "\x1b[?25l");
    MoveTo(page, 2, 2);
    // A move of the hidden cursor sends nothing, but it is not lost: when the cursor is shown
    // again, the move to 2;2 goes out first, so it does not appear at the old place.
    EXPECT_EQ(RenderFrame(shown, page), "");
    page.cursorVisible = true;
    EXPECT_EQ(RenderFrame(shown, page), "\x1b[2;2H\x1b[?25h");
}

TEST(ConsoleRender, EveryFrameLeavesTheHostShowingThePage) {
    // The fixed seed makes a failing frame come back on the next run.
    std::mt19937 random(7);
    TextPage page;
    HostFrame shown;
    HostModel host(80, 25);
    host.Take(RenderFrame(shown, page));
    for (int frame = 0; frame < 200; ++frame) {
        const int edits = static_cast<int>(random() % 40);
        for (int e = 0; e < edits; ++e)
            SetCell(page, static_cast<int>(random() % 80) + 1, static_cast<int>(random() % 25) + 1,
                    Cell{static_cast<std::uint8_t>(random()), static_cast<ScreenAttribute>(random())});
        if (frame % 7 == 0) WriteLine(page, "scrolling");
        page.cursorVisible = frame % 5 != 0;
        MoveTo(page, static_cast<int>(random() % 80) + 1, static_cast<int>(random() % 25) + 1);
        // The same model takes all the frames, so a cell that the renderer wrongly believes to be
        // shown stays wrong and is found, which a fresh model for each frame would miss.
        host.Take(RenderFrame(shown, page));
        ExpectShows(host, page);
        // Once host and page have parted, the later frames would mostly repeat the same failure.
        if (HasFailure()) return;
    }
}

TEST(ConsoleRender, All256CharactersAreValidUtf8Glyphs) {
    TextPage page;
    // On a host of 80 columns this puts character c at index c of glyphs: 0xBA is 186, so column
    // 27 of row 3, and 2 * 80 + 26 is 186 again. The checks below rely on it.
    for (int c = 0; c < 256; ++c) SetCell(page, c % 80 + 1, c / 80 + 1, Cell{static_cast<std::uint8_t>(c), 0x07});
    HostFrame shown;
    HostModel host(80, 25);
    host.Take(RenderFrame(shown, page));
    ExpectShows(host, page);
    EXPECT_EQ(host.glyphs[0], " ");          // character 0
    EXPECT_EQ(host.glyphs[255], " ");        // character 255
    EXPECT_EQ(host.glyphs[0xBA], "\u2551");  // ║
    EXPECT_EQ(host.glyphs[0xDB], "\u2588");  // █
    EXPECT_EQ(host.glyphs[0xDF], "\u2580");  // ▀
    EXPECT_EQ(host.glyphs[0x1B], "\u2190");  // ESC is drawn as its glyph, never sent
}

// A host smaller than the page shows the part that holds the cursor, moved
// by as few rows and columns as it takes; below 80x24 its last row asks for
// a bigger window.
TEST(ConsoleRender, ASmallerHostShowsTheViewThatHoldsTheCursor) {
    struct Case {
        int columns, rows;
        int cursorColumn, cursorRow;
        int left, top;  // the view's offset expected
        bool notice;
    };
    // The offset is what the cursor lacks to be in sight. On 60x20 the notice leaves 19 rows, so
    // column 70 needs 70 - 60 = 10 and row 25 needs 25 - 19 = 6; on 80x24 row 25 needs just 1.
    const Case cases[] = {
        {80, 24, 34, 25, 0, 1, false},  // the "$" prompt on row 25 of an 80x24 terminal
        {80, 24, 12, 7, 0, 0, false},   // the cursor in sight: the view stays at the top
        {60, 20, 70, 25, 10, 6, true},  // right and bottom: 19 page rows over the notice
        {40, 10, 50, 5, 10, 0, true},   {40, 10, 1, 1, 0, 0, true},
        {100, 30, 80, 25, 0, 0, false},  // a bigger host shows the whole page
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.columns) + "x" + std::to_string(test.rows));
        TextPage page = PatternPage();
        MoveTo(page, test.cursorColumn, test.cursorRow);
        // The size has to be set before the first frame, as the view and the notice are worked out
        // from it.
        HostFrame shown;
        shown.columns = test.columns;
        shown.rows = test.rows;
        HostModel host(test.columns, test.rows);
        host.Take(RenderFrame(shown, page));
        EXPECT_EQ(shown.viewLeft, test.left);
        EXPECT_EQ(shown.viewTop, test.top);
        ExpectShows(host, page, shown);
        const bool notice = HostRow(host, test.rows).find("wants an 80x25 window") != std::string::npos;
        EXPECT_EQ(notice, test.notice);
    }
}

// The view goes back to the page's top rows as soon as the cursor is among
// them: a question asked on row 2 after a prompt on row 25 is seen with row 1.
TEST(ConsoleRender, TheViewShowsThePagesTopRowsUnlessTheCursorIsBelowThem) {
    TextPage page = PatternPage();
    HostFrame shown;
    shown.columns = 80;
    shown.rows = 24;
    HostModel host(80, 24);
    MoveTo(page, 1, 25);
    host.Take(RenderFrame(shown, page));
    EXPECT_EQ(shown.viewTop, 1);
    // With the view at offset 1, rows 2 to 25 are in sight and row 2 would need no move at all.
    // The expected offset 0 shows that the top rows win, and the changed cell on row 1 must then
    // be drawn.
    MoveTo(page, 1, 2);
    SetCell(page, 5, 1, Cell{'#', 0x4E});
    host.Take(RenderFrame(shown, page));
    EXPECT_EQ(shown.viewTop, 0);
    ExpectShows(host, page, shown);
    // Row 24 is the last that fits with the view at the top, so the offset must stay 0; one row
    // further would make it 1.
    MoveTo(page, 1, 24);
    host.Take(RenderFrame(shown, page));
    EXPECT_EQ(shown.viewTop, 0);
    ExpectShows(host, page, shown);
}

TEST(ConsoleRender, AnInvalidatedFrameIsRedrawnInFull) {
    const TextPage page = PatternPage();
    HostFrame shown;
    RenderFrame(shown, page);
    // The page has not changed, so without this the next frame would be empty. The new model holds
    // none of the earlier frame, so it shows the page only if every cell is sent again.
    shown.valid = false;
    HostModel host(80, 25);
    const std::string bytes = RenderFrame(shown, page);
    EXPECT_EQ(bytes.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
    host.Take(bytes);
    ExpectShows(host, page);
}

TEST(ConsoleRender, NothingOfAHostileBulletinReachesTheHost) {
    // Some literals are split because a hex escape takes all the hex digits that follow: ESC and a
    // letter c written together would be read as one number.
    const std::string bulletin =
        "\x1b[0;44;1;37m\x1b[2J Title\x1b]0;owned\x07\r\n"
        "\x1b]52;c;cm0gLXJmIH4=\x1b\\\x1bP1$qm\x1b\\\x1b[6n\x1b[c\x1b[?1049h\x1b[?25l\x1b"
        "c\x1b[21t"
        "\x9b"
        "6n\x9d"
        "0;title\x9c\x90q\x9c\x07text\r\n";
    TextPage page;
    AnsiState ansi;
    // The text reaches the host only by way of cells: FeedAnsi changes the page, and RenderFrame
    // writes its own sequences and one glyph for each character.
    FeedAnsi(page, ansi, bulletin);
    HostFrame shown;
    const std::string bytes = RenderFrame(shown, page);
    for (const std::string forbidden : {"\x1b]", "\x1bP", "\x1b_", "\x1b^", "\x1bX",
                                        "\x1b"
                                        "c",
                                        "\x1b[6n", "\x1b[?1049h", "\x1b[c", "\x1b[21t"})
        EXPECT_EQ(bytes.find(forbidden), std::string::npos) << forbidden.substr(1);
    // The list above names certain sequences for a clear message; the model goes further and
    // refuses all but the few it knows, C1 controls included.
    HostModel host(80, 25);
    host.Take(bytes);
    ExpectShows(host, page);
}

}  // namespace
