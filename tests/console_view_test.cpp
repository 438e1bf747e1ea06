// Viewing a file as a caller's DOS terminal draws it: paged before an unseen
// row would scroll off, and as text with colours where there is no terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "console_private.h"
#include "example_fixture.h"

namespace {

std::string NumberedRows(int count) {
    std::string text;
    for (int row = 1; row <= count; ++row) text += "Row " + std::to_string(row) + "\r\n";
    return text;
}

// A console whose keys are the given bytes and whose host is /dev/null.
struct KeyedConsole {
    Console console;
    explicit KeyedConsole(const std::string& keys) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        EXPECT_EQ(write(fds[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
        close(fds[1]);
        console.inFd = fds[0];
        console.outFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    }
    ~KeyedConsole() {
        close(console.inFd);
        close(console.outFd);
    }
};

// The bytes handed out in pieces of at most size bytes, as a file is read.
ViewPieces Pieces(const std::string& bytes, std::size_t size) {
    return [&bytes, size, at = std::size_t{0}]() mutable {
        const std::string_view piece = std::string_view(bytes).substr(std::min(at, bytes.size()), size);
        at += piece.size();
        return piece;
    };
}

// A prompt that names NEWS.ANS after the lead.
ViewPrompt NamingPrompt(const char* lead) {
    ViewPrompt prompt;
    prompt.lead = lead;
    prompt.name = "NEWS.ANS";
    return prompt;
}

ViewEnd View(Console& console, const std::string& bytes, std::size_t pieceSize = 1 << 16) {
    return ViewPaged(console, Pieces(bytes, pieceSize), NamingPrompt(""));
}

std::string DrawnRowsText(const std::string& bytes, std::size_t pieceSize = 1 << 16) {
    std::string text;
    WriteDrawnRows(Pieces(bytes, pieceSize), [&text](std::string_view rows) { text += rows; });
    return text;
}

std::string PageRowText(const TextPage& page, int row) {
    std::string text;
    for (int column = 1; column <= kPageColumns; ++column)
        text += static_cast<char>(CellAt(page, column, row).character);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// 60 rows stop before row 1 scrolls off (row 25 written, unseen under the
// prompt), then 24 rows later before row 25 does; then the file ends.
TEST(ConsoleView, AFileLongerThanThePageStopsBeforeEveryUnseenRowScrollsOff) {
    struct Case {
        const char* keys;
        ViewEnd end;
    };
    for (const Case& test : {Case{"q", ViewEnd::Quit}, Case{"xq", ViewEnd::Quit}, Case{"x\x1b", ViewEnd::Quit},
                             Case{"xy", ViewEnd::Finished}}) {
        SCOPED_TRACE(test.keys);
        KeyedConsole keyed(test.keys);
        EXPECT_EQ(View(keyed.console, NumberedRows(60)), test.end);
    }
    // However the file comes in pieces, the pauses fall on the same bytes.
    for (const std::size_t pieceSize : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 16}) {
        SCOPED_TRACE(pieceSize);
        KeyedConsole keyed("xy");
        View(keyed.console, NumberedRows(60), pieceSize);
        EXPECT_EQ(PageRowText(keyed.console.page, 1), "Row 37");
        EXPECT_EQ(PageRowText(keyed.console.page, 24), "Row 60");
    }
}

// A host of 24 rows shows 23 of them besides the prompt: the view holds the
// page's top rows until the cursor reaches row 25, so the first pause comes
// before row 25 is reached, with row 24 under the prompt, and each later one
// 23 rows on. q leaves the prompt's row empty, the cursor at its start.
TEST(ConsoleView, AHostOf24RowsPausesEvery23Rows) {
    struct Case {
        const char* keys;
        const char* top;  // page rows 1 and 24 when the last key is read
        const char* bottom;
    };
    for (const Case& test : {Case{"q", "Row 1", ""}, Case{"xq", "Row 23", "Row 46"}, Case{"xxq", "Row 46", "Row 69"}}) {
        SCOPED_TRACE(test.keys);
        KeyedConsole keyed(test.keys);
        keyed.console.state->host.rows = 24;
        EXPECT_EQ(View(keyed.console, NumberedRows(100), 13), ViewEnd::Quit);
        const TextPage& page = keyed.console.page;
        EXPECT_EQ(PageRowText(page, 1), test.top);
        const int promptRow = std::string(test.keys) == "q" ? 24 : 25;
        EXPECT_EQ(PageRowText(page, promptRow), "");
        EXPECT_EQ(page.row, promptRow);
        EXPECT_EQ(page.column, 1);
        if (promptRow == 25) EXPECT_EQ(PageRowText(page, 24), test.bottom);
        else EXPECT_EQ(PageRowText(page, 23), "Row 23");
    }
}

// A file that another follows ends on its own prompt, on the row after its
// last one: a file that fills the page first pauses to show its last row.
TEST(ConsoleView, TheEndsPromptStandsBelowTheFilesLastRow) {
    struct Case {
        int rows;
        const char* keys;
        int lastRow;  // where the file's last row is at the end's prompt
    };
    for (const Case& test : {Case{4, "x", 4}, Case{25, "xx", 24}}) {
        SCOPED_TRACE(test.rows);
        KeyedConsole keyed(test.keys);
        const std::string bytes = NumberedRows(test.rows - 1) + "Row " + std::to_string(test.rows);
        EXPECT_EQ(ViewPaged(keyed.console, Pieces(bytes, 100), NamingPrompt(""), NamingPrompt("End of ")),
                  ViewEnd::Finished);
        EXPECT_EQ(PageRowText(keyed.console.page, test.lastRow), "Row " + std::to_string(test.rows));
        EXPECT_EQ(keyed.console.page.row, test.lastRow + 1);
        EXPECT_EQ(keyed.console.page.column, 1);
    }
    KeyedConsole keyed("q");
    EXPECT_EQ(ViewPaged(keyed.console, Pieces(NumberedRows(3), 100), NamingPrompt(""), NamingPrompt("End of ")),
              ViewEnd::Quit);
}

// The prompt on a row of 80 columns (78 between its blanks) and narrower
// ones: the SAUCE part gives way first, at its end, then the name, at its
// start; the keys always stay whole.
TEST(ConsoleView, APromptThatDoesNotFitShortensItsDetailThenItsName) {
    const std::string sauce =
        " \"Caf\x82 Nocturne BBS\" by Ren\x82"
        "e Dupr\x82";
    const std::string path = "/srv/bbs/bulletins/the-lighthouse/weekly/NEWS.ANS";  // 49 characters
    const std::string more = " -- any key: more, q: stop";
    const std::string next = " -- any key: next file, q: stop";
    struct Case {
        ViewPrompt prompt;
        std::size_t width;
        std::string fitted;
    };
    for (const Case& test : {
             Case{{"", "SAUCED.ans", sauce, more}, 78, "SAUCED.ans" + sauce + more},
             Case{{"End of ", "SAUCED.ans", sauce, next},
                  78,
                  "End of SAUCED.ans \"Caf\x82 Nocturne BBS\" by Ren... -- any key: next file, q: stop"},
             Case{
                 {"", "SAUCED.ans", sauce, more}, 58, "SAUCED.ans \"Caf\x82 Nocturne BBS... -- any key: more, q: stop"},
             // Too little room for four of the detail's characters: it goes.
             Case{{"", "SAUCED.ans", sauce, more}, 42, "SAUCED.ans -- any key: more, q: stop"},
             Case{{"", path, sauce, more}, 78, path + more},
             Case{{"End of ", path, sauce, next},
                  78,
                  "End of ...letins/the-lighthouse/weekly/NEWS.ANS -- any key: next file, q: stop"},
             Case{{"End of ", path, "", next}, 58, "End of ...e/weekly/NEWS.ANS -- any key: next file, q: stop"},
             // Narrower than the lead and the keys: they alone, whole.
             Case{{"End of ", path, sauce, next}, 30, "End of " + next},
         }) {
        SCOPED_TRACE(test.width);
        EXPECT_EQ(FittedPrompt(test.prompt, test.width), test.fitted);
    }
}

TEST(ConsoleView, AFileThatFitsThePageNeverStops) {
    KeyedConsole keyed("");  // a pause would find no key and end the run
    EXPECT_EQ(View(keyed.console, NumberedRows(24) + "Row 25"), ViewEnd::Finished);
    EXPECT_EQ(PageRowText(keyed.console.page, 25), "Row 25");
}

TEST(ConsoleView, WithoutATerminalEveryRowDrawnIsALineScrolledOffOnesIncluded) {
    std::string expected;
    for (int row = 1; row <= 60; ++row) expected += "Row " + std::to_string(row) + "\n";
    for (const std::size_t pieceSize : {std::size_t{1}, std::size_t{5000}, std::size_t{1} << 16}) {
        SCOPED_TRACE(pieceSize);
        EXPECT_EQ(DrawnRowsText(NumberedRows(60), pieceSize), expected);
    }
    // Many rows: written out as they go, all of them, in order.
    std::string many;
    for (int row = 1; row <= 20000; ++row) many += "Row " + std::to_string(row) + "\n";
    EXPECT_EQ(DrawnRowsText(NumberedRows(20000), 3000), many);
}

// Rows of every character in runs of each length around eight, in colours
// that change within runs and between them: the text is the glyphs and
// colours cell by cell.
TEST(ConsoleView, TheFastRowTextIsTheCellByCellOne) {
    std::string bytes;
    std::string expected;
    for (int c = 0; c < 256; ++c) {
        const ScreenAttribute attribute = c % 23 == 0 ? 0x1E : 0x07;
        bytes += "\x1b[" + std::string(attribute == 0x07 ? "0" : "0;1;44;33") + "m";
        bytes += c == 0x1B ? "" : std::string(static_cast<std::size_t>(c % 11 + 1), static_cast<char>(c));
        if (c % 5 == 0) bytes += "\r\n";
    }
    TextPage page;
    AnsiState ansi;
    std::vector<PageRow> rows;
    page.scrolledOff = &rows;
    FeedAnsi(page, ansi, bytes);
    for (int row = 1; row <= kPageRows; ++row) rows.push_back(RowAt(page, row));
    while (!rows.empty() &&
           std::all_of(rows.back().begin(), rows.back().end(), [](const Cell& cell) { return cell.character == ' '; }))
        rows.pop_back();
    for (const PageRow& row : rows) {
        std::string line;
        ScreenAttribute current = 0x07;
        int length = kPageColumns;
        while (length > 0 && (row[length - 1].character == ' ' || row[length - 1].character == 0 ||
                              row[length - 1].character == 0xFF))
            --length;
        for (int column = 0; column < length; ++column) {
            if (row[column].attribute != current) line += ColorSequence(row[column].attribute);
            current = row[column].attribute;
            line += GlyphUtf8(row[column].character);
        }
        if (current != 0x07) line += "\x1b[0m";
        expected += line + "\n";
    }
    EXPECT_EQ(DrawnRowsText(bytes), expected);
}

// The text form as --view writes it, the bytes in pieces of pieceSize,
// against its rule: every row drawn by the driver and made into text from
// its cells (the bytes whole). The first line that differs is reported.
// The pieces come in one buffer, overwritten by each, as a file's reads do.
void ExpectTextFormByTheRule(const std::string& bytes, std::size_t pieceSize) {
    std::string rule;
    WriteDrawnRowsCellByCell(Pieces(bytes, bytes.size() + 1), [&rule](std::string_view rows) { rule += rows; });
    std::string text;
    std::string buffer(pieceSize, '\0');
    std::size_t next = 0;
    const ViewPieces pieces = [&] {
        std::fill(buffer.begin(), buffer.end(), '?');
        const std::size_t size = std::min(pieceSize, bytes.size() - next);
        bytes.copy(buffer.data(), size, next);
        next += size;
        return std::string_view(buffer.data(), size);
    };
    WriteDrawnRows(pieces, [&text](std::string_view rows) { text += rows; });
    if (text == rule) return;
    std::size_t line = 0;
    std::size_t at = 0;
    while (at < std::min(text.size(), rule.size()) && text[at] == rule[at]) line += text[at++] == '\n';
    const auto lineOf = [at](const std::string& whole) {
        const std::size_t start = whole.rfind('\n', at == 0 ? 0 : at - 1);
        return whole.substr(start == std::string::npos ? 0 : start + 1, 120);
    };
    ADD_FAILURE() << "pieces of " << pieceSize << ": line " << line + 1 << " differs\n  text form: " << lineOf(text)
                  << "\n  rule:      " << lineOf(rule);
}

// Lines that plain lines are made of, and the bytes that stop them.
std::string BulletinRow(std::size_t length, const char* textColor) {
    return std::string(" \x1b[0;44;1;36m\xBA") + textColor + " " + std::string(length, 'x') + "  " +
           std::string(76 - std::min<std::size_t>(length, 73) - 3, ' ') + "\x1b[0;44;1;36m\xBA\r\n";
}

// Plain lines (their text made from their bytes) in runs long enough to fill
// the rows above the cursor, among lines that are none: the text form is
// the rule's, wherever the pieces the file comes in end (in a line, a colour
// sequence, between CR and LF). The lines that stop them reach back into
// the rows of the plain lines still on the page (their blanks' colours then
// show), or are drawn otherwise than the driver draws a plain line.
TEST(ConsoleView, PlainLinesAreTheRowsTheDriverDraws) {
    const std::string plainKinds[] = {
        BulletinRow(40, "\x1b[0;44;1;37m"),
        BulletinRow(73, "\x1b[0;44;1;33m"),                     // the other shape: another colour
        BulletinRow(5, "\x1b[0;44;1;37m"),                      // a shorter run
        "abc \x1b[0;41m    \x1b[0;42m  \r\n",                   // blanks in colours, trailing
        std::string("\x01\x00\xFF x\xB0\xFF\x00", 8) + "\r\n",  // glyphs, NUL and FFh blanks
        "a\tb\t\tc\x1b[1m\td\r\n",
        "x\t\t\t\t\t\t\t\t\t\r\n",  // tabs to column 74
        std::string(79, 'w') + "\r\n",
        "\r\n",
        "\x1b[1mbold \x1b[44mblue \x1b[7mreverse\x1b[m\r\n",  // colours that do not start with a reset
        "\x1b[0;40;30m\x1b[0;1;5;47;35mmixed\x1b[;m \x1b[0m\r\n",
        ">\x1b[0;36mwords\r\n",    // one shape: nothing drawn after the text, whose blanks
        ">\x1b[0;36mword   \r\n",  // at its end are then dropped
    };
    const std::string stops[] = {
        "\x1b[3A\x1b[40CZ\x1b[3B\r\n",  // into a plain line's row, past its text
        "\x1b[12A\x1b[10C\x1b[0;45mQ\x1b[12B\r\n",
        "ding\a\r\n",
        "abc\rX\r\n",
        "abc\n",
        "\x1b[2J",
        "\x1b]0;title\a\r\n",
        "\x1b[" + std::string(40, ';') + "mtoo many\r\n",  // more parameters than the driver keeps
        std::string(80, 'v') + "\r\n",                     // wraps
        "y\t\t\t\t\t\t\t\t\t\t\r\n",                       // a tab to column 80 wraps
        std::string(120, 'z'),                             // no line end: wraps
        std::string(1100 / 5, ' ') + "\r\n",               // wraps before it could be held
    };
    std::string longColours;  // a row of few cells in more bytes than are held
    for (int i = 0; i < 150; ++i) longColours += "\x1b[0;31m";
    longColours += "late\r\n";

    // The page cleared in red, its rows drawn to the last in the default
    // colour: plain lines start on a row of red blanks, which show once the
    // cursor reaches back into it.
    std::string bytes = "\x1b[0;41m\x1b[2J\x1b[0m" + NumberedRows(24) + plainKinds[3] + plainKinds[0] + plainKinds[0] +
                        stops[0] + plainKinds[11] + plainKinds[11] + plainKinds[12] + NumberedRows(30) +
                        "\x1b[0;44m\x1b[K" + NumberedRows(30);
    for (std::size_t round = 0; round < 60; ++round) {
        const std::size_t run = round % 7 == 0 ? 40 : round % 5;  // some runs fill the rows above, some do not
        for (std::size_t line = 0; line < run; ++line)
            bytes += plainKinds[(round * 7 + line * (round % 3 + 1)) % std::size(plainKinds)];
        bytes += round % 11 == 10 ? longColours : stops[round % std::size(stops)];
    }
    bytes += BulletinRow(20, "\x1b[0;44;1;37m") + "last, with no line end";
    for (const std::size_t pieceSize :
         {std::size_t{1}, std::size_t{7}, std::size_t{100}, std::size_t{4096}, std::size_t{1} << 16, bytes.size()})
        ExpectTextFormByTheRule(bytes, pieceSize);
    // Many rows of one shape, as a bulletin has them, with now and then a row
    // whose text is longer or shorter, and a stretch of rows wider than the
    // page (no plain line, drawn whole once a few were tried); the file ends
    // while plain lines wait.
    std::string bulletin;
    for (int row = 0; row < 3000; ++row)
        bulletin += row % 1000 < 40 && row > 1000
                        ? std::string(row % 7 + 81, 'w') + "\r\n"
                        : BulletinRow(row % 97 == 0 ? 60 : 40, row % 500 == 0 ? "\x1b[0;44;1;33m" : "\x1b[0;44;1;37m");
    for (const std::size_t pieceSize : {std::size_t{13}, std::size_t{5000}, std::size_t{1} << 16})
        ExpectTextFormByTheRule(bulletin, pieceSize);
}

// The text without its control sequences (ESC [ digits and semicolons,
// then one of finals).
constexpr std::string_view kAnyFinal = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
std::string WithoutSequences(const std::string& text, std::string_view finals) {
    std::string kept;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text.compare(at, 2, "\x1b[") == 0) {
            const std::size_t end = text.find_first_not_of("0123456789;", at + 2);
            if (end != std::string::npos && finals.find(text[end]) != std::string_view::npos) {
                at = end;
                continue;
            }
        }
        kept += text[at];
    }
    return kept;
}

TEST(ConsoleView, TheExampleAsTextIsThePagesRowsWithColourSequencesAlone) {
    const std::string bulletin = ExampleFile("BLTG");
    const std::string text = DrawnRowsText(bulletin);
    EXPECT_EQ(WithoutSequences(text, kAnyFinal), WithoutSequences(text, "m"));
    EXPECT_NE(text.find('\x1b'), std::string::npos);  // the bulletin's colours are there

    TextPage page;
    AnsiState ansi;
    FeedAnsi(page, ansi, bulletin);
    std::string glyphs;
    for (int row = 1; row <= kPageRows; ++row) {
        std::string line;
        for (int column = 1; column <= kPageColumns; ++column) line += GlyphUtf8(CellAt(page, column, row).character);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        glyphs += line + "\n";
    }
    const std::string plain = WithoutSequences(text, "m");
    EXPECT_EQ(plain, glyphs.substr(0, plain.size()));
    EXPECT_EQ(glyphs.substr(plain.size()).find_first_not_of('\n'), std::string::npos);  // only empty rows left out
}

}  // namespace
