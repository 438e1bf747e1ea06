// Viewing a file as a BBS caller's DOS terminal draws it: paged on the host
// terminal, or as text with colours where there is no terminal. Either way
// the file comes in pieces and is drawn as it comes: what is held is the page.
#include <algorithm>
#include <cstring>

#include "console_private.h"

namespace {

// Black on light grey, on the last row shown, where a BBS puts its "more" prompt.
constexpr ScreenAttribute kViewPromptAttribute = 0x70;
// A guess at the bytes of a row, colours included, that a row that wraps
// (art drawn without line ends) may hold: the span fed at once is kept below
// it a row, so that the rare span that goes too far is short to search.
constexpr std::size_t kGuessedRowBytes = 4 * kPageColumns;

bool QuitsViewing(std::uint8_t key) { return key == 'q' || key == 'Q' || key == kEscape; }

// The page and its driver as they stand, to go back to.
struct Drawn {
    TextPage page;
    AnsiState ansi;
};
Drawn Snapshot(const Console& console) { return {console.page, console.state->ansi}; }
void Restore(Console& console, const Drawn& drawn) {
    console.page = drawn.page;
    console.state->ansi = drawn.ansi;
}

int ShownTop(const Console& console) { return ViewTop(console.state->host, console.page.row); }
// The last page row the host shows, where the prompt stands.
int ShownBottom(const Console& console) { return ShownTop(console) + ViewRows(console.state->host); }

// How far down the file the top of the host's view stands: the rows
// scrolled off the page and the page rows above the view.
std::uint64_t ViewTopInFile(const Console& console) {
    return console.page.scrolls + static_cast<std::uint64_t>(ShownTop(console));
}

// The line feeds after which the view's top would pass lastTop if nothing
// else moved the cursor: those that bring it to the view's last row, then
// one a row.
std::uint64_t LineFeedsToPass(const Console& console, std::uint64_t lastTop) {
    const auto toLastRow = static_cast<std::uint64_t>(std::max(0, ShownBottom(console) - console.page.row));
    return toLastRow + (lastTop - std::min(lastTop, ViewTopInFile(console))) + 1;
}

// The start of bytes that is fed in one go: up to just before the line feed
// that would take the view past lastTop, and so many row's worth of bytes.
std::size_t SpanGuess(std::string_view bytes, std::uint64_t lineFeeds) {
    const std::size_t cap =
        static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), lineFeeds * kGuessedRowBytes));
    std::size_t end = 0;
    for (std::uint64_t found = 0;; ++end) {
        const void* lineFeed = std::memchr(bytes.data() + end, kLineFeed, cap - end);
        if (lineFeed == nullptr) return cap;
        end = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - bytes.data());
        if (++found == lineFeeds) return end;
    }
}

// Fed whole from at, the bytes take the view's top past lastTop: feeds the
// longest start of them that does not, found by halves; returns its length.
std::size_t FeedUpToPassing(Console& console, std::string_view bytes, std::uint64_t lastTop, Drawn& at) {
    std::size_t low = 0;  // fed from at, bytes[low, high) take the view past lastTop
    std::size_t high = bytes.size();
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        FeedAnsi(console.page, console.state->ansi, bytes.substr(low, middle - low));
        if (ViewTopInFile(console) <= lastTop) {
            at = Snapshot(console);
            low = middle;
        } else {
            Restore(console, at);
            high = middle;
        }
    }
    return low;
}

// Feeds the longest start of bytes after which the view's top has not passed
// lastTop: all of them, or up to the byte that would take a row out of view
// that the host has not shown. Whole spans are fed, not a byte at a time; the
// page is copied once a span, to go back to when one goes too far.
std::size_t FeedWithinView(Console& console, std::string_view bytes, std::uint64_t lastTop) {
    std::size_t fed = 0;
    while (fed < bytes.size()) {
        const std::string_view rest = bytes.substr(fed);
        const std::size_t span = std::max<std::size_t>(1, SpanGuess(rest, LineFeedsToPass(console, lastTop)));
        Drawn before = Snapshot(console);
        FeedAnsi(console.page, console.state->ansi, rest.substr(0, span));
        if (ViewTopInFile(console) <= lastTop) {
            fed += span;
            continue;
        }
        Restore(console, before);
        return fed + FeedUpToPassing(console, rest.substr(0, span), lastTop, before);
    }
    return fed;
}

void FillRow(TextPage& page, int row, std::string_view text, ScreenAttribute attribute) {
    for (int column = 1; column <= kPageColumns; ++column) {
        const auto index = static_cast<std::size_t>(column - 1);
        const char character = index < text.size() ? text[index] : ' ';
        SetCell(page, column, row, Cell{static_cast<std::uint8_t>(character), attribute});
    }
}

// The prompt over the last row the host shows, fitted to the columns it
// shows then, until a key is pressed: true to go on, the page as it was. On
// q or Esc that row, whose own text was never seen, is left empty with the
// cursor at its start: the terminal's prompt goes there.
bool PauseWithPrompt(Console& console, const ViewPrompt& prompt) {
    const TextPage kept = console.page;
    const int row = ShownBottom(console);
    const auto width = static_cast<std::size_t>(ViewColumns(console.state->host));
    const std::string text = " " + FittedPrompt(prompt, std::max<std::size_t>(width, 2) - 2) + " ";
    const std::string_view shown = std::string_view(text).substr(0, kPageColumns);
    FillRow(console.page, row, shown, kViewPromptAttribute);
    MoveTo(console.page, static_cast<int>(shown.size()), row);
    console.page.cursorVisible = true;
    DiscardWaitingKeys(console);
    std::uint8_t key = ReadKey(console);
    if (key == 0) ReadKey(console);  // an extended key's scan code
    console.page = kept;
    if (!QuitsViewing(key)) return true;
    FillRow(console.page, row, {}, kDefaultAttribute);
    MoveTo(console.page, 1, row);
    return false;
}

// Feeds the bytes, pausing before each byte that would take a row out of
// view that the host has not shown. lastTop is how far down the file the
// view's top may come: every row above it has been shown. False on q or Esc.
bool FeedPaged(Console& console, std::string_view bytes, std::uint64_t& lastTop, const ViewPrompt& prompt) {
    for (;;) {
        bytes.remove_prefix(FeedWithinView(console, bytes, lastTop));
        if (bytes.empty()) return true;
        if (!PauseWithPrompt(console, prompt)) return false;
        // Every row of the view has been shown but the prompt's: it may come to the top.
        lastTop = ViewTopInFile(console) + static_cast<std::uint64_t>(ViewRows(console.state->host)) - 1;
        if (FeedWithinView(console, bytes.substr(0, 1), lastTop) == 0) {
            // A jump of the cursor that no pause can show (or a host of one
            // row): what the host showed was all it could.
            FeedAnsi(console.page, console.state->ansi, bytes.substr(0, 1));
            lastTop = std::max(lastTop, ViewTopInFile(console));
        }
        bytes.remove_prefix(1);
    }
}

}  // namespace

ViewEnd ViewPaged(Console& console, const ViewPieces& next, const ViewPrompt& prompt,
                  const std::optional<ViewPrompt>& endPrompt) {
    console.page = TextPage{};
    console.page.cursorVisible = false;
    console.state->ansi = AnsiState{};
    std::uint64_t lastTop = 0;  // nothing has been shown: no row may leave the view
    for (std::string_view piece = next(); !piece.empty(); piece = next()) {
        if (!FeedPaged(console, piece, lastTop, prompt)) return ViewEnd::Quit;
        // Shown as it comes: a pipe's next piece may be long in coming.
        Present(console);
    }
    if (!endPrompt) return ViewEnd::Finished;
    // The end's prompt stands below the file's last row, not over it.
    const bool onEmptyRow = console.page.column == 1 && IsBlankRow(RowAt(console.page, console.page.row));
    if (!onEmptyRow && !FeedPaged(console, "\r\n", lastTop, prompt)) return ViewEnd::Quit;
    return PauseWithPrompt(console, *endPrompt) ? ViewEnd::Finished : ViewEnd::Quit;
}

namespace {

constexpr std::string_view kEllipsis = "...";
// A shortened part keeps at least this many of its characters, or goes.
constexpr std::size_t kLeastKept = 4;

// The text in room columns: whole, or its start and "..." (without the
// blanks before it), or nothing when too little of it would stay.
std::string WithEndShortened(const std::string& text, std::size_t room) {
    if (text.size() <= room) return text;
    if (room < kEllipsis.size() + kLeastKept) return {};
    std::string kept = text.substr(0, room - kEllipsis.size());
    kept.erase(kept.find_last_not_of(' ') + 1);
    return kept + std::string(kEllipsis);
}

// The text in room columns: whole, or "..." and its end, or nothing.
std::string WithStartShortened(const std::string& text, std::size_t room) {
    if (text.size() <= room) return text;
    if (room < kEllipsis.size() + kLeastKept) return {};
    return std::string(kEllipsis) + text.substr(text.size() - (room - kEllipsis.size()));
}

}  // namespace

std::string FittedPrompt(const ViewPrompt& prompt, std::size_t width) {
    const std::size_t kept = prompt.lead.size() + prompt.keys.size();
    const auto roomBeside = [&](std::size_t other) { return width - std::min(width, kept + other); };
    const std::string detail = WithEndShortened(prompt.detail, roomBeside(prompt.name.size()));
    const std::string name = WithStartShortened(prompt.name, roomBeside(detail.size()));
    return prompt.lead + name + detail + prompt.keys;
}
