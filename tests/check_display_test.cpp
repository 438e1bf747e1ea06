// The check of what a display file draws: one small file for each kind of
// finding and its sound twin, with the line and column each finding names;
// the same findings however the file comes in pieces, and with or without
// the colour sequences the walk has met taken at once.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "check_private.h"

namespace {

std::vector<Finding> Checked(std::string_view bytes, FileMeaning meaning = FileMeaning::Color, std::size_t piece = 0) {
    const DisplayCheckPointer check = StartCheck(meaning);
    if (piece == 0) CheckPiece(*check, bytes);
    for (std::size_t at = 0; piece > 0 && at < bytes.size(); at += piece) CheckPiece(*check, bytes.substr(at, piece));
    return FinishCheck(*check);
}

std::vector<Finding> OfKind(const std::vector<Finding>& findings, FindingKind kind) {
    std::vector<Finding> found;
    for (const Finding& finding : findings)
        if (finding.kind == kind) found.push_back(finding);
    return found;
}

std::string Repeat(char character, std::size_t count) { return std::string(count, character); }

struct Where {
    std::uint64_t line;
    std::uint64_t column;
};

struct DisplayCase {
    std::string name;
    std::string bytes;
    FindingKind kind;
    std::vector<Where> expected;  // none: the sound twin
    Severity severity = Severity::Warning;
    FileMeaning meaning = FileMeaning::Color;
};

const std::string kEsc = "\x1b";

std::vector<DisplayCase> Cases() {
    using K = FindingKind;
    const Severity note = Severity::Note;
    const FileMeaning plain = FileMeaning::Plain;
    std::string rows24;
    for (int row = 0; row < 24; ++row) rows24 += "row\r\n";
    return {
        {"80 columns, then CR LF", Repeat('A', 80) + "\r\nB\r\n", K::Wrap80, {{1, 80}}},
        {"80 columns, then LF", Repeat('A', 80) + "\nB", K::Wrap80, {{1, 80}}},
        {"80 columns, then CR alone", Repeat('A', 80) + "\rB", K::Wrap80, {{1, 80}}},
        {"80 columns after a colour", kEsc + "[1;33m" + Repeat('A', 80) + "\r\n", K::Wrap80, {{1, 87}}},
        {"placed in column 71, ten columns", kEsc + "[5;71H0123456789\r\n", K::Wrap80, {{1, 17}}},
        {"79 columns, then CR LF", Repeat('A', 79) + "\r\nB\r\n", K::Wrap80, {}},
        {"placed in column 70, ten columns", kEsc + "[5;70H0123456789\r\n", K::Wrap80, {}},
        {"80 columns, then the cursor placed", Repeat('A', 80) + kEsc + "[2;1HB\r\n", K::Wrap80, {}},

        {"85 columns", Repeat('A', 85) + "\r\n", K::Wide, {{1, 81}}},
        {"80 columns and one more", Repeat('A', 80) + "B\r\n", K::Wide, {{1, 81}}},
        {"placed in column 75, ten columns", kEsc + "[1;75H0123456789\r\n", K::Wide, {{1, 14}}},
        {"a tab to column 80, then a glyph", Repeat('A', 76) + "\tB\r\n", K::Wide, {{1, 78}}},
        {"LF alone, the next row starting at column 51",
         Repeat('A', 50) + "\n" + Repeat('B', 40) + "\n",
         K::Wide,
         {{2, 31}}},
        {"one finding for a line of three rows", Repeat('A', 240) + "\r\n", K::Wide, {{1, 81}}},
        {"79 columns and CR LF twice", Repeat('A', 79) + "\r\n" + Repeat('A', 79) + "\r\n", K::Wide, {}},

        {"25 rows", rows24 + "row 25", K::Tall, {{25, 1}}, note},
        {"the cursor placed on row 25", kEsc + "[25;1HX", K::Tall, {{1, 8}}, note},
        {"huge parameters, held at the page's edge", kEsc + "[99999;99999HX", K::Tall, {{1, 15}}, note},
        {"24 rows, each ended", rows24, K::Tall, {}, note},

        {"a clear, then text", kEsc + "[2Jtext", K::ClearHome, {{1, 1}}, note},
        {"a clear after a colour, then text", kEsc + "[0;44m" + kEsc + "[2J text", K::ClearHome, {{1, 8}}, note},
        {"a clear, the cursor homed, text", kEsc + "[2J" + kEsc + "[Htext", K::ClearHome, {}, note},
        {"the cursor homed, a clear, text", kEsc + "[1;1H" + kEsc + "[2Jtext", K::ClearHome, {}, note},
        {"a clear, the cursor placed, text", kEsc + "[2J" + kEsc + "[5;5Htext", K::ClearHome, {}, note},

        {"256 colours", "a" + kEsc + "[38;5;196mb", K::Sequence, {{1, 2}}},
        {"true colour", kEsc + "[38;2;1;2;3m", K::Sequence, {{1, 1}}},
        {"a bright colour of 90-97", kEsc + "[91m", K::Sequence, {{1, 1}}},
        {"italics", kEsc + "[3m", K::Sequence, {{1, 1}}},
        {"a private mode", kEsc + "[?25l", K::Sequence, {{1, 1}}},
        {"more than 16 parameters", kEsc + "[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1m", K::Sequence, {{1, 1}}},
        {"the cursor position asked", kEsc + "[6n", K::Sequence, {{1, 1}}},
        {"a clear below the cursor", kEsc + "[0J", K::Sequence, {{1, 1}}},
        {"a whole row cleared", kEsc + "[2K", K::Sequence, {{1, 1}}},
        {"a scroll", kEsc + "[5S", K::Sequence, {{1, 1}}},
        {"ESC c", kEsc + "c", K::Sequence, {{1, 1}}},
        {"an OSC string ended by BEL", kEsc + "]0;title\x07text", K::Sequence, {{1, 1}}},
        {"an OSC string ended by ST, one finding", kEsc + "]0;title" + kEsc + "\\text", K::Sequence, {{1, 1}}},
        {"an OSC string holding a control byte", kEsc + "]0;\x04title\x07" + kEsc + "[0m", K::Sequence, {{1, 1}}},
        {"a sequence cut short by CAN", kEsc + "[1\x18x", K::Sequence, {{1, 1}}},
        {"a sequence broken by code page 437", kEsc + "[1\xB0x", K::Sequence, {{1, 1}}},
        {"a sequence broken by the next", kEsc + "[1" + kEsc + "[m", K::Sequence, {{1, 1}}},
        {"a file ending inside a sequence", "x\r\n" + kEsc + "[1", K::Sequence, {{2, 1}}},
        {"a line end inside a sequence", kEsc + "[1\r\n;33m", K::Sequence, {{1, 1}}},
        {"the sequences of a DOS terminal",
         kEsc + "[0;1;5;7;33;44m" + kEsc + "[K" + kEsc + "[2J" + kEsc + "[5;5H" + kEsc + "[5f" + kEsc + "[s" + kEsc +
             "[u" + kEsc + "[3A" + kEsc + "[B" + kEsc + "[2C" + kEsc + "[D" + kEsc + "[m",
         K::Sequence,
         {}},

        {"CR LF, then LF alone", "a\r\nb\nc\r\n", K::LineEnd, {{2, 2}}},
        {"CR LF, then CR alone", "a\r\nb\rc", K::LineEnd, {{2, 2}}},
        {"LF alone throughout", "a\nb\n", K::LineEnd, {{0, 0}}, note},
        {"CR LF throughout", "a\r\nb\r\n", K::LineEnd, {}},

        {"UTF-8 from a Linux editor", "abc\r\ncaf\xC3\xA9\r\n", K::Encoding, {{2, 4}}},
        {"UTF-8 with its byte-order mark", "\xEF\xBB\xBFhi", K::Encoding, {{1, 1}}},
        {"UTF-8 box drawing", "\xE2\x95\x94\xE2\x95\x90", K::Encoding, {{1, 1}}},
        {"code page 437 shades that pair as UTF-8", "\xDB\xB1\r\n", K::Encoding, {}},
        {"code page 437 frame that pairs as UTF-8", "\xCD\xBB\r\n", K::Encoding, {}},
        {"code page 437 text", "caf\x82\r\n\xC9\xCD\xBB", K::Encoding, {}},

        {"an escape in a plain file", "hi " + kEsc + "[1mthere", K::PlainEscape, {{1, 4}}, Severity::Warning, plain},
        {"a plain file without one", "hi there", K::PlainEscape, {}, Severity::Warning, plain},
        {"an escape in a colour file", "hi " + kEsc + "[1mthere", K::PlainEscape, {}},

        {"a pipe code", "x|07hi", K::BoardCode, {{1, 2}}, note},
        {"an @-code", "Hello @USER@, welcome", K::BoardCode, {{1, 7}}, note},
        {"a PCBoard @X code", "@X1Fhi", K::BoardCode, {{1, 1}}, note},
        {"a Ctrl-A code", "a\x01kb", K::BoardCode, {{1, 2}}, note},
        {"a heart code",
         "a\x03"
         "5b",
         K::BoardCode,
         {{1, 2}},
         note},
        {"pipes and at signs of text", "a | b |7 c@example.org @user@ 1|2", K::BoardCode, {}, note},

        {"a BEL",
         "a\x07"
         "b",
         K::Control,
         {{1, 2}}},
        {"a BS",
         "ab\x08"
         "c",
         K::Control,
         {{1, 3}}},
        {"a NUL, an FF, a DEL", std::string("\x00\x0c\x7f", 3), K::Control, {{1, 1}, {1, 2}, {1, 3}}},
        {"a Ctrl-C without a digit", "\x03x", K::Control, {{1, 1}}},
        {"a tab", "a\tb\r\n", K::Control, {}},
        {"a control byte a string swallows", kEsc + "]0;\x04title\x07", K::Control, {}},
    };
}

TEST(CheckDisplay, EachKindIsFoundWhereItStartsAndNotInItsSoundTwin) {
    for (const DisplayCase& c : Cases()) {
        const std::vector<Finding> found = OfKind(Checked(c.bytes, c.meaning), c.kind);
        ASSERT_EQ(found.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].line, c.expected[i].line) << c.name;
            EXPECT_EQ(found[i].column, c.expected[i].column) << c.name;
            EXPECT_EQ(found[i].severity, c.severity) << c.name;
        }
    }
}

TEST(CheckDisplay, TheMessagesSayWhatTheRowsAndTheSequenceAre) {
    const auto message = [](std::string_view bytes, FindingKind kind) {
        const std::vector<Finding> found = OfKind(Checked(bytes), kind);
        return found.empty() ? std::string() : found[0].message;
    };
    std::string rows30;
    for (int row = 0; row < 30; ++row) rows30 += "row\r\n";
    EXPECT_NE(message(rows30, FindingKind::Tall).find("draws 30 rows"), std::string::npos);
    EXPECT_NE(message("\r\n" + Repeat('A', 80) + "\r\n", FindingKind::Wrap80).find("row 2 fills column 80"),
              std::string::npos);
    EXPECT_EQ(message(kEsc + "[38;5;196m", FindingKind::Sequence).substr(0, 15), "ESC[38;5;196m: ");
    EXPECT_EQ(message(kEsc + "[1\x01"
                             "2",
                      FindingKind::Sequence)
                  .substr(0, 12),
              "ESC[1\\x012: ");
    EXPECT_NE(message("a\nb\r\nc\r", FindingKind::LineEnd).find("(1 CR LF, 1 LF alone, 1 CR alone)"),
              std::string::npos);
}

TEST(CheckDisplay, TheFindingsOfAKindPastTwentyAreCountedInOne) {
    std::string rows;
    for (int row = 0; row < 30; ++row) rows += Repeat('A', 80) + "\r\n";
    const std::vector<Finding> found = OfKind(Checked(rows), FindingKind::Wrap80);
    ASSERT_EQ(found.size(), kShownPerKind + 1);
    EXPECT_EQ(found[kShownPerKind - 1].line, kShownPerKind);
    EXPECT_EQ(found.back().line, 0u);
    EXPECT_EQ(found.back().severity, Severity::Warning);
    EXPECT_EQ(found.back().message, "10 more like the 20 above, the last on line 30");
}

TEST(CheckDisplay, WhatFollowsTheFirstCtrlZIsNotDrawn) {
    EXPECT_TRUE(OfKind(Checked("text\x1a\x07" + Repeat('A', 100)), FindingKind::Control).empty());
    EXPECT_TRUE(OfKind(Checked("text\x1a\x07" + Repeat('A', 100)), FindingKind::Wide).empty());
    EXPECT_EQ(OfKind(Checked("\x07text\x1a"), FindingKind::Control).size(), 1u);
}

// Display files of every kind of step, with SAUCE records and Ctrl-Zs.
std::string RandomDisplayFile(std::mt19937& random) {
    const std::vector<std::string> parts = {
        "text ",
        Repeat('w', 79),
        Repeat('x', 80),
        "\r\n",
        "\n",
        "\r",
        "\t",
        "\x07",
        "\x01k",
        "\x03"
        "7",
        "|07",
        "@USER@",
        "@X1F",
        kEsc + "[1;33m",
        kEsc + "[0;44;37m",
        kEsc + "[38;5;9m",
        kEsc + "[10;70H",
        kEsc + "[2J",
        kEsc + "[H",
        kEsc + "[1\r\n;2H",
        kEsc + "]0;t" + kEsc + "\\",
        kEsc + "]0;t\r",
        kEsc + "]0;\x04\x07",
        kEsc,
        "\xB0\xB1",
        "\xC3\xA9",
        kEsc + "[",
        "\x1a",
        "SAUCE00",
        "COMNT",
    };
    std::string bytes;
    for (int i = static_cast<int>(random() % 120); i > 0; --i) bytes += parts[random() % parts.size()];
    if (random() % 2 == 0) {
        std::string record = "SAUCE00" + Repeat(' ', 75) + "20260101" + std::string(46 - 8, '\0');
        record[104] = static_cast<char>(random() % 3);
        bytes += "\x1a" + std::string(random() % 2 == 0 ? "COMNT" + Repeat('c', 64) : "") + record;
    }
    return bytes;
}

TEST(CheckDisplay, TheFindingsAreTheSameWhateverPiecesTheFileComesIn) {
    std::mt19937 random(17);
    for (int round = 0; round < 300; ++round) {
        std::string bytes = RandomDisplayFile(random);
        // Long enough, at times, that the walk starts before the end.
        if (round % 3 == 0) bytes = Repeat('z', 20000) + "\r\n" + bytes;
        const std::vector<Finding> whole = Checked(bytes);
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
            const std::vector<Finding> pieces = Checked(bytes, FileMeaning::Color, piece);
            ASSERT_EQ(pieces.size(), whole.size()) << "round " << round << " pieces of " << piece;
            for (std::size_t i = 0; i < whole.size(); ++i) {
                EXPECT_EQ(pieces[i].line, whole[i].line) << "round " << round;
                EXPECT_EQ(pieces[i].column, whole[i].column) << "round " << round;
                EXPECT_EQ(pieces[i].message, whole[i].message) << "round " << round;
            }
        }
    }
}

TEST(CheckWalk, KnownSequencesGiveTheFindingsOfTheDriverAlone) {
    std::mt19937 random(23);
    for (int round = 0; round < 300; ++round) {
        const std::string bytes = RandomDisplayFile(random);
        const auto walked = [&](bool known) {
            Display display;
            display.takesKnownSequences = known;
            FindingList findings;
            WalkDisplay(display, findings, bytes, bytes.size());
            EndDisplay(display, findings);
            std::vector<std::tuple<FindingKind, std::uint64_t, std::uint64_t, std::string>> walk;
            for (const Finding& f : OrderedFindings(findings)) walk.emplace_back(f.kind, f.line, f.column, f.message);
            return std::tuple(walk, display.rows, display.widest, display.wrappedBlankRows, display.escapes);
        };
        ASSERT_EQ(walked(true), walked(false)) << "round " << round;
    }
}

}  // namespace
