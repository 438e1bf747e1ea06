// The flow of a text's lines into rows of 75 characters: paragraphs filled
// greedily, words split where no row holds them, list items hanging, blank
// lines, lines kept as they stand; the same rows whatever pieces the lines
// come in.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "flow/flow.h"

namespace {

constexpr std::size_t kWidth = 75;

struct Row {
    std::string text;
    std::int64_t line;
    bool cut;
    friend bool operator==(const Row&, const Row&) = default;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.line << (row.cut ? " cut " : " ") << '"' << row.text << '"';
}

// The rows of the lines, each line given in pieces of size characters (0:
// whole), then an empty last piece when emptyLast says so.
std::vector<Row> FlowedRows(const std::vector<std::string>& lines, std::size_t size, bool emptyLast = false) {
    std::vector<Row> rows;
    const FlowSink sink = [&rows](const FlowRow& row) { rows.push_back({std::string(row.text), row.line, row.cut}); };
    TextFlow flow = FlowOf(kWidth);
    for (const std::string& line : lines) {
        const std::size_t step = size == 0 ? std::max<std::size_t>(line.size(), 1) : size;
        for (std::size_t at = 0; at < line.size() || at == 0; at += step) {
            const bool last = at + step >= line.size();
            FlowPiece(flow, std::string_view(line).substr(std::min(at, line.size()), step), last && !emptyLast, sink);
        }
        if (emptyLast) FlowPiece(flow, {}, true, sink);
    }
    EndFlow(flow, sink);
    return rows;
}

// The texts of the rows, the same whatever pieces the lines come in.
std::vector<std::string> Flowed(const std::vector<std::string>& lines) {
    const std::vector<Row> whole = FlowedRows(lines, 0);
    for (const std::size_t size : {1, 2, 7, 64})
        for (const bool emptyLast : {false, true})
            EXPECT_EQ(FlowedRows(lines, size, emptyLast), whole) << "in pieces of " << size;
    std::vector<std::string> texts;
    for (const Row& row : whole) texts.push_back(row.text);
    return texts;
}

// The texts one after the other (a plain + of literals and strings in a
// table trips GCC 12's overflow warnings).
std::string Cat(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts) text += part;
    return text;
}

std::string Words(const std::string& word, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i > 0 ? " " : "") + word;
    return text;
}

// A word of count characters whose split points show: 0123456789 repeated.
std::string Digits(std::size_t count) {
    std::string word;
    for (std::size_t i = 0; i < count; ++i) word += static_cast<char>('0' + i % 10);
    return word;
}

struct FlowCase {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> rows;
};

TEST(FlowRows, EachRuleAndItsEdges) {
    const std::string w75 = Digits(75);
    const std::string w300 = Digits(300);
    const std::string x70(70, 'x');
    const std::string x80(80, 'x');
    const std::string k251(251, 'k');
    const std::string k300(300, 'k');
    const std::string abcd14 = Words("abcd", 14);
    const std::string abcd20 = Words("abcd", 20);
    const FlowCase cases[] = {
        {"lines join into a paragraph, trailing blanks dropped", {"one two  ", "three"}, {"one two three"}},
        {"blanks between words become one", {"a    b\t c"}, {"a b\t c"}},
        {"a row is filled to 75 characters", {Words("abcd", 16)}, {Words("abcd", 15), "abcd"}},
        {"a word that fits after one blank exactly", {Cat({x70, " abcd e"})}, {Cat({x70, " abcd"}), "e"}},
        {"a word of 75 goes to a row of its own", {Cat({"ab ", w75, " cd"})}, {"ab", w75, "cd"}},
        {"a word of 76 is split at 75", {Cat({"ab ", Digits(76)})}, {"ab", w75, "5"}},
        {"a word of 300 is split into rows of 75",
         {w300},
         {w300.substr(0, 75), w300.substr(75, 75), w300.substr(150, 75), w300.substr(225)}},
        {"a blank line gives an empty row and ends the paragraph",
         {"a", "", "b", "   ", "", "c"},
         {"a", "", "b", "", "", "c"}},
        {"an empty line alone", {""}, {""}},
        {"four blanks keep a line as it stands", {"para", "    code  x  ", "next"}, {"para", "    code  x", "next"}},
        {"eight blanks, as a tab at the start gives", {"        a    b"}, {"        a    b"}},
        {"a kept line may push the frame out", {Cat({"    ", x80})}, {Cat({"    ", x80})}},
        {"a kept line of 255 characters", {Cat({"    ", k251, "      "})}, {Cat({"    ", k251})}},
        {"a kept line past 255 is cut", {Cat({"    ", k300})}, {Cat({"    ", k251})}},
        {"a line of blanks only is blank, not kept", {"a", "        ", "b"}, {"a", "", "b"}},
        {"list items, each its own paragraph",
         {"intro", "* one two", "- three", "+ four"},
         {"intro", "* one two", "- three", "+ four"}},
        {"numbered items", {"1. a", "12) b", "123. c", "  7.    d"}, {"1. a", "12) b", "123. c", "  7.    d"}},
        {"an item's later rows hang under its first word",
         {Cat({"- ", abcd20})},
         {Cat({"- ", abcd14}), Cat({"  ", Words("abcd", 6)})}},
        {"a numbered item's indent is its marker's and blanks', its first row full at 75",
         {Cat({" 10)  ", abcd20})},
         {Cat({" 10)  ", abcd14}), Cat({"      ", Words("abcd", 6)})}},
        {"a line after an item goes on with it", {"- item", "continued"}, {"- item continued"}},
        {"a long word on an item's row is split at its indent",
         {Cat({"- ", w75})},
         {Cat({"- ", w75.substr(0, 73)}), Cat({"  ", w75.substr(73)})}},
        {"markers that are not items go on with the paragraph",
         {"start", "*bold* text", "-5 degrees", "1234. years", "1.x", "-", "*     five blanks", "7."},
         {"start *bold* text -5 degrees 1234. years 1.x - * five blanks 7."}},
        {"an indented line goes on with the paragraph", {"first", "   more"}, {"first more"}},
        {"a paragraph keeps its first line's blanks on its first row only",
         {Cat({"  ", Words("abcd", 16)})},
         {Cat({"  ", abcd14}), Words("abcd", 2)}},
        {"a kept line and an item end the paragraph before them",
         {"a", "    b", "c", "* d", "e"},
         {"a", "    b", "c", "* d e"}},
    };
    for (const FlowCase& c : cases) EXPECT_EQ(Flowed(c.lines), c.rows) << c.what;
}

// A row names the text's line it starts in; a kept line past 255 is cut.
TEST(FlowRows, RowsNameTheLineTheyStartIn) {
    const std::string kept = Cat({"    ", std::string(252, 'k')});
    const std::vector<Row> rows = FlowedRows({Words("abcd", 10), Words("abcd", 10), "", kept}, 0);
    const std::vector<Row> expected = {
        {Words("abcd", 15), 1, false}, {Words("abcd", 5), 2, false}, {"", 3, false}, {kept.substr(0, 255), 4, true}};
    EXPECT_EQ(rows, expected);
}

// A paragraph of a million words flows in the flow's own memory: every row
// but the last is full.
TEST(FlowRows, AParagraphOfAnyLengthFlows) {
    std::size_t rows = 0;
    std::size_t full = 0;
    const FlowSink sink = [&](const FlowRow& row) {
        full += row.text == Words("abcd", 15);
        ++rows;
    };
    TextFlow flow = FlowOf(kWidth);
    const std::string piece = Words("abcd", 1000) + " ";
    for (int i = 0; i < 1000; ++i) FlowPiece(flow, piece, false, sink);
    FlowPiece(flow, {}, true, sink);
    EndFlow(flow, sink);
    EXPECT_EQ(rows, (1000000 + 14) / 15);
    EXPECT_EQ(full, 1000000 / 15);
}

}  // namespace
