// The line editor of the DOS console: typed characters echoed at the cursor,
// Backspace and Esc to take them back, Enter to end the line.
#include <algorithm>
#include <string>

#include "console_private.h"

namespace {

// Where the line's characters stand: the page offset of the first one,
// (row - 1) * 80 + column - 1, kept right when the page scrolls under it.
struct Echo {
    int start = 0;
    std::string typed;
};

int CursorOffset(const TextPage& page) { return (page.row - 1) * kPageColumns + page.column - 1; }

void Type(TextPage& page, Echo& echo, std::uint8_t c) {
    const int before = CursorOffset(page);
    PutCharacter(page, c, page.attribute);
    if (CursorOffset(page) != before + 1) echo.start -= kPageColumns;  // the page scrolled
    echo.typed += static_cast<char>(c);
}

// The last character off the line and the screen; the cursor goes where it was.
void TakeBack(TextPage& page, Echo& echo) {
    const int at = echo.start + static_cast<int>(echo.typed.size()) - 1;
    echo.typed.pop_back();
    const int column = at % kPageColumns + 1;
    const int row = at / kPageColumns + 1;
    SetCell(page, column, row, Cell{' ', page.attribute});
    MoveTo(page, column, row);
}

bool EndsLine(const Console& console, std::uint8_t key) {
    // A script's lines may end in LF alone.
    return key == kReturn || (key == kLineFeed && !console.state->keyboard.isTerminal);
}

}  // namespace

Str255 ReadLine(Console& console, std::size_t maximum) {
    TextPage& page = console.page;
    Keyboard& keyboard = console.state->keyboard;
    const std::size_t limit = std::min(maximum, Str255::kMaxLength);
    Echo echo{CursorOffset(page), {}};
    for (;;) {
        const std::uint8_t key = NextKey(console);
        // The LF of a CR LF that ended the line before belongs to that line.
        const bool completesLineEnd = keyboard.lineEndedByReturn && key == kLineFeed;
        keyboard.lineEndedByReturn = false;
        if (completesLineEnd) continue;
        if (EndsLine(console, key)) {
            keyboard.lineEndedByReturn = key == kReturn && !keyboard.isTerminal;
            WriteText(page, "\r\n");
            Present(console);
            return Str255(echo.typed);
        }
        if (key == 0) NextKey(console);  // an extended key: its scan code follows
        else if (key == kBackspace || key == kDelete) {
            if (!echo.typed.empty()) TakeBack(page, echo);
        } else if (key == kEscape) {
            while (!echo.typed.empty()) TakeBack(page, echo);
        } else if (key >= 0x20 && echo.typed.size() < limit) {
            Type(page, echo, key);
        }
    }
}
