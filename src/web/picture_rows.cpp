// The picture's rows, counted as the colour file's bytes pass, as the ANSI
// loader of libansilove lays them out, or more where its ways are not
// known to the count: a character is drawn at the cursor, which moves on a
// column, and to the next row once it has passed column 80; CR goes back to
// column 1, LF down a row, a tab on to the next eighth column; ESC [ n B
// down n rows, ESC [ n C right n columns, ESC [ r ; c H (or f) to row r and
// column c. A move up, a move left, a return to a saved place and a clear
// are taken as moving nowhere, a sequence is given up at a byte it cannot
// hold (a line end, say), which is then text, and an ESC that starts none
// as drawn, so that the count is never short of the picture's: its rows are
// those down to the last a character is drawn in.
#include <algorithm>

#include "web/web.h"

namespace {

constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kReturn = '\r';
constexpr std::uint8_t kLineFeed = '\n';
constexpr std::uint8_t kTab = '\t';
constexpr int kTabStop = 8;
// A parameter is held there: a move that far makes the picture too tall whatever follows.
constexpr std::uint64_t kLargestParameter = 1'000'000;

void Draw(PictureRows& rows) {
    rows.drawn = std::max(rows.drawn, rows.row + 1);
    if (++rows.column < kScreenColumns) return;
    rows.column = 0;
    ++rows.row;
}

// The cursor moved right by columns, to the next row past column 80.
void MoveRight(PictureRows& rows, std::uint64_t columns) {
    if (rows.column + columns < kScreenColumns) {
        rows.column += static_cast<int>(columns);
        return;
    }
    rows.column = 0;
    ++rows.row;
}

std::uint64_t Parameter(const PictureRows& rows, int index) {
    return std::max<std::uint64_t>(1, index < rows.parameterCount ? rows.parameters[index] : 0);
}

void EndSequence(PictureRows& rows, std::uint8_t final) {
    rows.phase = PictureRows::Phase::Text;
    switch (final) {
    case 'B': rows.row += Parameter(rows, 0); break;
    case 'C': MoveRight(rows, Parameter(rows, 0)); break;
    case 'H':
    case 'f':
        rows.row = std::max(rows.row, Parameter(rows, 0) - 1);
        rows.column = static_cast<int>(std::min<std::uint64_t>(Parameter(rows, 1), kScreenColumns) - 1);
        break;
    default: break;
    }
}

void StepText(PictureRows& rows, std::uint8_t byte) {
    if (byte == kEscape) rows.phase = PictureRows::Phase::Escape;
    else if (byte == kReturn) rows.column = 0;
    else if (byte == kLineFeed) ++rows.row;
    else if (byte == kTab) MoveRight(rows, static_cast<std::uint64_t>(kTabStop - rows.column % kTabStop));
    else Draw(rows);
}

void Step(PictureRows& rows, std::uint8_t byte) {
    switch (rows.phase) {
    case PictureRows::Phase::Text: return StepText(rows, byte);
    case PictureRows::Phase::Escape:
        rows.phase = PictureRows::Phase::Text;
        if (byte != '[') {
            Draw(rows);  // the ESC, which may be drawn, and the byte after it as text
            return StepText(rows, byte);
        }
        rows.phase = PictureRows::Phase::Control;
        rows.parameters = {};
        rows.parameterCount = 0;
        return;
    case PictureRows::Phase::Control:
        if (byte >= '0' && byte <= '9') {
            if (rows.parameterCount == 0) rows.parameterCount = 1;
            if (rows.parameterCount <= static_cast<int>(rows.parameters.size())) {
                std::uint64_t& value = rows.parameters[static_cast<std::size_t>(rows.parameterCount - 1)];
                value = std::min(kLargestParameter, value * 10 + (byte - '0'));
            }
        } else if (byte == ';') {
            rows.parameterCount = std::max(rows.parameterCount, 1) + 1;
        } else if (byte >= 0x40 && byte <= 0x7E) {
            EndSequence(rows, byte);
        } else {
            rows.phase = PictureRows::Phase::Text;  // given up: the byte is text
            StepText(rows, byte);
        }
        return;
    }
}

}  // namespace

void CountPictureRows(PictureRows& rows, std::string_view bytes) {
    for (const char byte : bytes) Step(rows, static_cast<std::uint8_t>(byte));
}
