// Viewing a file as a BBS caller's DOS terminal draws it: paged on the host
// terminal, or as text with colours where there is no terminal.
#include <algorithm>
#include <vector>

#include "console_private.h"

namespace {

// Black on light grey, on row 25, where a BBS puts its "more" prompt.
constexpr ScreenAttribute kViewPromptAttribute = 0x70;
constexpr ScreenAttribute kDefaultAttribute = 0x07;
// After a pause every row but the prompt's has been seen: so many may scroll off.
constexpr std::uint64_t kRowsSeenAtPause = kPageRows - 1;

bool QuitsViewing(std::uint8_t key) { return key == 'q' || key == 'Q' || key == kEscape; }

// The prompt drawn over row 25 of what is shown, until a key is pressed;
// the page itself is left as it was.
bool PauseWithPrompt(Console& console, std::string_view prompt) {
    const TextPage kept = console.page;
    const std::string text = " " + std::string(prompt) + " ";
    const std::string_view shown = std::string_view(text).substr(0, kPageColumns);
    for (int column = 1; column <= kPageColumns; ++column) {
        const auto index = static_cast<std::size_t>(column - 1);
        const char character = index < shown.size() ? shown[index] : ' ';
        SetCell(console.page, column, kPageRows, Cell{static_cast<std::uint8_t>(character), kViewPromptAttribute});
    }
    MoveTo(console.page, static_cast<int>(shown.size()), kPageRows);
    console.page.cursorVisible = true;
    DiscardWaitingKeys(console);
    std::uint8_t key = ReadKey(console);
    if (key == 0) ReadKey(console);  // an extended key's scan code
    console.page = kept;
    return !QuitsViewing(key);
}

bool IsBlank(const Cell& cell) { return cell.character == ' ' || cell.character == 0 || cell.character == 0xFF; }

// One row as UTF-8 with the renderer's colour sequences, trailing blanks
// dropped, the colours reset at its end.
std::string RowText(const PageRow& row) {
    const auto end = std::find_if(row.rbegin(), row.rend(), [](const Cell& cell) { return !IsBlank(cell); });
    const auto length = static_cast<std::size_t>(row.rend() - end);
    std::string text;
    ScreenAttribute current = kDefaultAttribute;
    for (std::size_t index = 0; index < length; ++index) {
        const Cell& cell = row[index];
        if (cell.attribute != current) text += ColorSequence(cell.attribute);
        current = cell.attribute;
        text += GlyphUtf8(cell.character);
    }
    if (current != kDefaultAttribute) text += "\x1b[0m";
    return text;
}

}  // namespace

ViewEnd ViewPaged(Console& console, std::string_view bytes, std::string_view prompt) {
    TextPage& page = console.page;
    page = TextPage{};
    page.cursorVisible = false;
    console.state->ansi = AnsiState{};
    std::uint64_t mayScroll = 0;  // rows already seen that may still scroll off
    std::size_t position = 0;
    while (position < bytes.size()) {
        // Only a byte written on the last row can scroll the page.
        if (page.row < kPageRows) {
            WriteConsoleDevice(console, bytes.substr(position++, 1));
            continue;
        }
        // The byte is tried on the page first, so that the host never sees a
        // scroll that is then taken back.
        const TextPage before = page;
        const AnsiState driverBefore = console.state->ansi;
        FeedAnsi(page, console.state->ansi, bytes.substr(position, 1));
        const std::uint64_t scrolled = page.scrolls - before.scrolls;
        if (scrolled <= mayScroll) {
            mayScroll -= scrolled;
            ++position;
            WriteConsoleDevice(console, {});
            continue;
        }
        page = before;
        console.state->ansi = driverBefore;
        if (!PauseWithPrompt(console, prompt)) return ViewEnd::Quit;
        mayScroll = kRowsSeenAtPause;
    }
    Present(console);
    return ViewEnd::Finished;
}

bool PauseBetweenFiles(Console& console, std::string_view prompt) { return PauseWithPrompt(console, prompt); }

std::string DrawnRowsText(std::string_view bytes) {
    TextPage page;
    AnsiState ansi;
    std::vector<PageRow> scrolledOff;
    page.scrolledOff = &scrolledOff;
    FeedAnsi(page, ansi, bytes);
    int lastRow = kPageRows;
    while (lastRow > 0 && std::all_of(RowAt(page, lastRow).begin(), RowAt(page, lastRow).end(), IsBlank)) --lastRow;
    std::string text;
    for (const PageRow& row : scrolledOff) text += RowText(row) + "\n";
    for (int row = 1; row <= lastRow; ++row) text += RowText(RowAt(page, row)) + "\n";
    return text;
}
