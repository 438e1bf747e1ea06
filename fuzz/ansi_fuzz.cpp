// The ANSI console driver from arbitrary bytes: the cursor and the driver's
// state always valid, the same page whether the bytes come at once or in
// pieces, the renderer's picture of the host equal to the page, and the
// text form (--view's) the rows the driver draws, whole and in pieces. The first
// three bytes of an input choose the pieces and the host terminal's size. A
// whole feed of more than 512 bytes with 27 screen rows (line feeds and the
// wraps of wide rows) after them passes its first rows without storing their
// cells; pieces of at most 128 bytes never do, so the two feeds also hold
// the pass to drawing every row. Both are held to the state machine stepped a
// byte at a time (StepAnsi), which takes none of the fast paths: the one
// definition of what the driver does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console_private.h"
#include "checks.h"
#include "require.h"

namespace {

void CheckState(const TextPage& page, const AnsiState& ansi) {
    Require(page.column >= 1 && page.column <= kPageColumns, "the cursor's column is on the page");
    Require(page.row >= 1 && page.row <= kPageRows, "the cursor's row is on the page");
    Require(page.firstRow >= 0 && page.firstRow < kPageRows, "the page's first row is in the ring");
    Require(ansi.parameterCount >= 0 && ansi.parameterCount <= AnsiState::kMaxParameters,
            "the parameters fit their array");
    Require(
        ansi.savedColumn >= 1 && ansi.savedColumn <= kPageColumns && ansi.savedRow >= 1 && ansi.savedRow <= kPageRows,
        "the saved cursor is on the page");
}

bool SamePage(const TextPage& a, const TextPage& b) {
    for (int row = 1; row <= kPageRows; ++row) {
        for (int column = 1; column <= kPageColumns; ++column) {
            if (!(CellAt(a, column, row) == CellAt(b, column, row))) return false;
        }
    }
    return a.column == b.column && a.row == b.row && a.attribute == b.attribute && a.cursorVisible == b.cursorVisible &&
           a.pendingBells == b.pendingBells && a.scrolls == b.scrolls;
}

// The parameters count only inside a control sequence: the next one starts
// them afresh.
bool SameDriverState(const AnsiState& a, const AnsiState& b) {
    const bool sameParameters =
        a.parameters == b.parameters && a.parameterCount == b.parameterCount && a.foreign == b.foreign;
    return a.attribute == b.attribute && a.phase == b.phase && a.savedColumn == b.savedColumn &&
           a.savedRow == b.savedRow && (a.phase != AnsiPhase::Control || sameParameters);
}

// After the last frame the renderer's record of the host holds the cells of
// the view the host has room for (a host smaller than 80x24 keeps its last
// row for the notice), and the view holds the cursor.
void CheckShown(const HostFrame& shown, const TextPage& page) {
    const bool notice = (shown.columns < kPageColumns || shown.rows < kPageRows - 1) && shown.rows > 1;
    const int rows = std::min(kPageRows, notice ? shown.rows - 1 : shown.rows);
    const int columns = std::min(kPageColumns, shown.columns);
    Require(page.column > shown.viewLeft && page.column <= shown.viewLeft + columns,
            "the view holds the cursor's column");
    Require(page.row > shown.viewTop && page.row <= shown.viewTop + rows, "the view holds the cursor's row");
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= columns; ++column) {
            const Cell drawn = shown.cells[static_cast<std::size_t>((row - 1) * kPageColumns + column - 1)];
            Require(drawn == CellAt(page, column + shown.viewLeft, row + shown.viewTop),
                    "the host shows the page's cell");
        }
    }
}

// The text form of the pieces as --view writes it, each piece handed out in
// one buffer that the next overwrites, as a file's reads do.
std::string TextFormOf(const std::vector<std::string_view>& pieces) {
    std::string text;
    std::string buffer;
    std::size_t next = 0;
    WriteDrawnRows(
        [&]() -> std::string_view {
            buffer.assign(buffer.size(), '?');
            if (next == pieces.size()) return {};
            buffer.assign(pieces[next++]);
            return buffer;
        },
        [&text](std::string_view rows) { text += rows; });
    return text;
}

// Pieces of 1-128 bytes chosen by the seed.
std::vector<std::string_view> Pieces(std::string_view bytes, std::uint8_t seed) {
    std::vector<std::string_view> pieces;
    std::uint32_t state = seed;
    while (!bytes.empty()) {
        state = state * 1103515245u + 12345u;
        pieces.push_back(bytes.substr(0, 1 + (state >> 16) % 128));
        bytes.remove_prefix(pieces.back().size());
    }
    return pieces;
}

}  // namespace

void CheckAnsiInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);

    TextPage whole;
    AnsiState wholeAnsi;
    FeedAnsi(whole, wholeAnsi, bytes);
    CheckState(whole, wholeAnsi);
    const auto bells = std::count(bytes.begin(), bytes.end(), '\a');
    Require(whole.pendingBells >= 0 && whole.pendingBells <= bells, "a bell comes from a BEL byte");

    TextPage pieces;
    AnsiState piecesAnsi;
    HostFrame host;
    host.columns = 1 + data[1] % 100;
    host.rows = 1 + data[2] % 30;
    for (const std::string_view piece : Pieces(bytes, data[0])) {
        FeedAnsi(pieces, piecesAnsi, piece);
        CheckState(pieces, piecesAnsi);
        RenderFrame(host, pieces);
    }
    CheckShown(host, pieces);
    Require(SamePage(whole, pieces), "the page does not depend on how the bytes were split");
    Require(SameDriverState(wholeAnsi, piecesAnsi), "the driver's state does not depend on the split");

    // The text form's plain lines against its rule, every row drawn.
    std::string rule;
    WriteDrawnRowsCellByCell(
        [bytes, done = false]() mutable { return std::exchange(done, true) ? std::string_view() : bytes; },
        [&rule](std::string_view rows) { rule += rows; });
    Require(TextFormOf(Pieces(bytes, data[0])) == rule, "the text form's plain lines are the rows the driver draws");
    Require(TextFormOf({bytes}) == rule, "the text form of a whole feed is the rule's");

    TextPage stepped;
    AnsiState steppedAnsi;
    for (const char byte : bytes) StepAnsi<true>(stepped, steppedAnsi, static_cast<std::uint8_t>(byte));
    Require(SamePage(whole, stepped), "the fast paths draw the page the state machine draws");
    Require(SameDriverState(wholeAnsi, steppedAnsi), "the fast paths leave the state machine's state");
}
