// Presenting the page on the host, the console device, the timer, the bell,
// the cursor shape, and the host given back at the end.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include "console_private.h"

namespace {

// The console device presents at most this often; waits and key reads always present.
constexpr std::int64_t kFrameInterval = 40'000'000;

void WriteToHost(Console& console, std::string_view bytes) {
    const int error = WriteAll(console.outFd, bytes);
    if (error == 0) return;
    console.state->outputFailed = true;
    StopConsole(console, {ConsoleStop::HostFailed, "standard output", "write", error});
}

}  // namespace

ConsoleState* NewConsoleState() { return new ConsoleState(); }
void DeleteConsoleState(ConsoleState* state) { delete state; }

std::int64_t MonotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool DrawsOnHost(const Console& console) { return console.state->drawing; }

void Present(Console& console) {
    ConsoleState& state = *console.state;
    if (state.outputFailed) return;
    TakeHostEvents(console);
    if (!state.drawing) return;
    std::string bytes = RenderFrame(state.host, console.page);
    if (console.page.pendingBells > 0) bytes += '\a';
    console.page.pendingBells = 0;
    // A run that a signal ends may stop anywhere, on the title among others:
    // the terminal's prompt then goes to the page's last row, not into the picture.
    NoteLeaveRow(std::max(1, std::min(kPageRows, state.host.rows)));
    state.lastPresent = MonotonicNow();
    WriteToHost(console, bytes);
}

void WriteConsoleDevice(Console& console, std::string_view bytes) {
    FeedAnsi(console.page, console.state->ansi, bytes);
    if (MonotonicNow() - console.state->lastPresent >= kFrameInterval) Present(console);
}

void Delay(Console& console, int milliseconds) {
    Present(console);
    if (milliseconds <= 0) return;
    if (console.sleep) {
        console.sleep(milliseconds);
        return;
    }
    const std::int64_t end = MonotonicNow() + static_cast<std::int64_t>(milliseconds) * 1'000'000;
    const timespec deadline{static_cast<std::time_t>(end / 1'000'000'000), static_cast<long>(end % 1'000'000'000)};
    // A signal cuts the sleep short: act on it (a resize, a resume) and sleep on.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) Present(console);
}

void SoundBell(Console& console) {
    ++console.page.pendingBells;
    Present(console);
}

// The host's cursor has one shape; only whether it shows is taken from the lines.
void SetCursorShape(Console& console, int startLine, [[maybe_unused]] int endLine) {
    console.page.cursorVisible = (startLine & 0x20) == 0;
}

namespace {

bool ShowsBlankRow(const Console& console, int hostRow) {
    const int row = hostRow + console.state->host.viewTop;
    if (row > kPageRows) return true;
    return IsBlankRow(RowAt(console.page, row));
}

// The cursor to the start of an empty row below the page's cursor for the
// terminal's prompt: past what is drawn there, and when that is the host's
// last row, onto a new one (the host scrolls it up, into its scroll-back).
std::string LeaveBelowPage(const Console& console) {
    const int lastRow = console.state->host.rows;
    int row = LeaveRow(console);
    while (row < lastRow && !ShowsBlankRow(console, row)) ++row;
    if (ShowsBlankRow(console, row)) return LeaveSequence(row);
    return LeaveSequence(row) + "\r\n";
}

}  // namespace

void ReleaseHost(Console& console) {
    if (console.state->drawing && !console.state->outputFailed) {
        Present(console);
        WriteToHost(console, LeaveBelowPage(console));
    }
    GiveBackTerminal();
}

void StopConsole(Console& console, const ConsoleFailure& failure) {
    if (console.stop != nullptr) console.stop(console, failure);
    // No run to end it: the terminal back, and a failed process.
    ReleaseHost(console);
    std::exit(EXIT_FAILURE);
}
