// The flow of a text into body rows (--wrap): its paragraphs filled into
// rows of a width, list items with their hanging indent, blank lines as
// empty rows, indented lines kept as they stand. The lines come in pieces of
// any length and the rows go to a sink as values, each with the text's line
// it starts in, so that a paragraph of any length flows in the memory of a
// row; writing the rows is the run's business.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

// A row of the flow: its text, the text's line it starts in, and, for a
// line kept as it stands whose characters pass the room of a row (255), that
// its text holds the first of them and the rest were cut.
struct FlowRow {
    std::string_view text;
    std::int64_t line = 0;
    bool cut = false;
};
using FlowSink = std::function<void(const FlowRow& row)>;

// The most characters a row holds: a line kept as it stands is cut there.
inline constexpr std::size_t kFlowRowRoom = 255;
// What stands after a list item's leading blanks up to its first word's
// first character: a marker of up to three digits and its "." or ")", then
// up to four blanks; the line's kind is known from them.
inline constexpr std::size_t kItemHead = 4 + 4 + 1;
// The widest indent of a list item's rows: three leading blanks and the rest
// of its head but the word. A flow's rows are wider.
inline constexpr std::size_t kWidestIndent = 3 + kItemHead - 1;

// What of the line being read is known: only blanks so far, the start of
// a list item's head after them, its words flowing into the paragraph, or a
// line kept as it stands.
enum class LineStart : std::uint8_t { Blanks, Head, Words, Kept };

// The flow's state between pieces: the line being read, the row being
// filled (a paragraph's last, or a kept line's first 255 characters), and
// the word a piece ended in, held as far as its place is not yet known.
struct TextFlow {
    std::size_t width = 0;  // of a flowed row
    std::int64_t line = 1;  // the text's line the next piece is of
    LineStart start = LineStart::Blanks;
    std::uint64_t leadingBlanks = 0;  // of the line being read
    std::array<char, kItemHead> head{};
    std::size_t headLength = 0;
    std::array<char, kFlowRowRoom> row{};
    std::size_t rowLength = 0;
    std::int64_t rowLine = 0;
    bool open = false;        // a paragraph is open, row its last row
    bool rowHasWord = false;  // the row holds more than its indent
    std::size_t indent = 0;   // of the open paragraph's rows after its first
    std::array<char, kFlowRowRoom> word{};
    std::size_t wordLength = 0;
    std::uint64_t keptRead = 0;  // of a line kept as it stands: its characters so far,
    std::uint64_t keptEnd = 0;   // and those up to its last non-blank
};

// A flow into rows of width characters (the body rows' 75), more than
// kWidestIndent, so that a word finds room after any indent.
TextFlow FlowOf(std::size_t width);
// A piece of the text's line; endsLine when it is the line's last.
void FlowPiece(TextFlow& flow, std::string_view piece, bool endsLine, const FlowSink& sink);
// After the last piece of the text's last line: the open paragraph's last row.
void EndFlow(TextFlow& flow, const FlowSink& sink);
