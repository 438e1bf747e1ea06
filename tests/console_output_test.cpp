// Presenting on the host: the end of the run with its last frame and the
// cursor left below it, failed writes reported once, the standard
// descriptors made safe, the bell, the delay and the console device.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>

#include <string>

#include "console_private.h"
#include "console_child.h"

namespace {

// The bytes a child's console sends to its output, read from a pipe, and its
// standard error on the report pipe.
struct Captured {
    std::string output;
    std::string error;
    int exitCode = -1;
};

// Runs body in a child process whose console writes to a pipe, and gathers what came out. Since
// body runs in the child, a failed EXPECT there would not count in the parent: a body tells its
// findings by exit code, with 99 for a setup or page check that failed.
Captured RunConsole(const std::function<void(Console&)>& body) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    const Child child = StartChild(
        [&](int report) {
            // Messages written to standard error thus arrive on the report pipe, apart from the
            // drawn bytes, so a test can compare both exactly.
            dup2(report, STDERR_FILENO);
            close(out[0]);
            // The child holds both ends of this pipe and types nothing, so the keyboard is silent
            // but has not ended; a closed writing end would read as end of file.
            int keys[2];
            if (pipe(keys) != 0) _exit(99);
            Console console;
            console.stop = EndChildOnStop;
            console.inFd = keys[0];
            console.outFd = out[1];
            body(console);
        },
        -1);
    // The parent must give up its copy of the writing end. While it is open, read() below would
    // wait for more bytes after the child has gone, and the loop would not end.
    close(out[1]);
    Captured captured;
    char buffer[4096];
    ssize_t got;
    // Drained before the wait: a child that fills the pipe blocks in write() until someone reads,
    // and waiting for it first would hang both.
    while ((got = read(out[0], buffer, sizeof buffer)) > 0)
        captured.output.append(buffer, static_cast<std::size_t>(got));
    close(out[0]);
    captured.error = ReadReport(child, 100000);
    captured.exitCode = WaitForChild(child);
    return captured;
}

// The sizes are compared first because s.size() - tail.size() is unsigned and would wrap round to
// a huge position for a short s.
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(ConsoleOutput, TheRunEndsOnItsLastFrameWithTheCursorBelowThePagesCursor) {
    const Captured run = RunConsole([](Console& console) {
        StartConsole(console);
        // Set after StartConsole, which finds a pipe here and not a terminal; without this line
        // the run would draw nothing, as in NothingIsDrawnWhereStandardOutputIsNoTerminal.
        console.state->drawing = true;  // as on a terminal
        MoveTo(console.page, 31, 11);
        WriteText(console.page, "Terminating Program");
        EndChild(console, 252);
    });
    EXPECT_EQ(run.exitCode, 252);
    // rfind with position 0 can match at the start alone, so this is a test for a prefix: the
    // first frame resets, homes and clears before it draws.
    EXPECT_EQ(run.output.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
    EXPECT_NE(run.output.find("Terminating Program"), std::string::npos);
    // The 19 characters written from column 31 leave the page's cursor at column 50 of row 11. The
    // host's cursor ends one row further down, at column 1 of row 12, with colours reset and the
    // cursor shown.
    EXPECT_TRUE(EndsWith(run.output, "\x1b[12;1H\x1b[0m\x1b[?25h"));
    EXPECT_EQ(run.error, "");
}

TEST(ConsoleOutput, TheCursorIsNeverLeftBelowRow25) {
    // The row below 25 would be 26, which the page does not have, so the end stays on 25. The
    // page's cursor is hidden here, yet the last sequence still shows the host's, for the shell
    // that follows.
    const Captured run = RunConsole([](Console& console) {
        MoveTo(console.page, 1, 25);
        console.page.cursorVisible = false;
        EndChild(console, 0);
    });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(EndsWith(run.output, "\x1b[25;1H\x1b[0m\x1b[?25h"));
}

TEST(ConsoleOutput, AFailedWriteEndsTheRunWithTheErrorNumberOnce) {
    const Captured run = RunConsole([](Console& console) {
        // On Linux each write to /dev/full fails with ENOSPC, number 28, which becomes the exit
        // code. The exact match on the error text also proves that ending the run does not report
        // the same failure a second time.
        console.outFd = open("/dev/full", O_WRONLY);
        Present(console);
    });
    EXPECT_EQ(run.exitCode, 28);
    EXPECT_EQ(run.error, "standard output: write\n");
}

TEST(ConsoleOutput, AClosedPipeOnStandardOutputIsAFailedWrite) {
    const Captured run = RunConsole([](Console& console) {
        int closed[2];
        if (pipe(closed) != 0) _exit(99);
        // With the reading end gone, a write fails with EPIPE, number 32. The signal SIGPIPE would
        // by default kill the process before write() returns, so exit code 32 shows that the error
        // was returned and handled.
        close(closed[0]);
        console.outFd = closed[1];
        StartConsole(console);
        console.state->drawing = true;  // as on a terminal
        Present(console);
    });
    EXPECT_EQ(run.exitCode, 32);
    EXPECT_EQ(run.error, "standard output: write\n");
}

TEST(ConsoleOutput, ClosedStandardDescriptorsAreOccupied) {
    for (const int fd : {0, 1, 2}) {
        const Child child = StartChild(
            [fd](int) {
                Console console;
                console.stop = EndChildOnStop;
                // Both opens come before close(fd), or one of them could take the very number that
                // is meant to be free. The descriptor under test stays the console's own, so the
                // later calls go through it.
                console.inFd = fd == 0 ? 0 : open("/dev/null", O_RDONLY);
                console.outFd = fd == 1 ? 1 : open("/dev/null", O_WRONLY);
                close(fd);
                StartConsole(console);
                const int later = open("/dev/null", O_RDWR);
                // open() returns the lowest free number. A result of 2 or less means StartConsole
                // left a standard descriptor free, where a file opened later would receive the
                // console's output or messages; the exit code tells which one.
                if (later <= 2) _exit(100 + later);
                struct stat info {};
                if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) _exit(110);
                if (fd == 0) ReadKey(console);      // the keyboard has ended at once
                if (fd == 1) EndChild(console, 0);  // no terminal there: nothing is drawn, nothing fails
                if (fd == 2 && write(2, "x", 1) != 1) _exit(111);
            },
            -1);
        const int expected[] = {kChildKeyboardEnded, 0, 0};
        EXPECT_EQ(WaitForChild(child), expected[fd]) << "descriptor " << fd;
    }
}

// Standard output that is no terminal gets nothing: no frame, no bell, no
// leave sequence; the page is kept all the same.
TEST(ConsoleOutput, NothingIsDrawnWhereStandardOutputIsNoTerminal) {
    const Captured run = RunConsole([](Console& console) {
        StartConsole(console);
        WriteText(console.page, "Trouble with NEWS");
        SoundBell(console);
        Delay(console, 0);
        // The page can be checked only in the child. Exit code 99 in place of 252 would tell the
        // parent that the text was not kept.
        if (CellAt(console.page, 1, 1).character != 'T') _exit(99);
        EndChild(console, 252);
    });
    EXPECT_EQ(run.exitCode, 252);
    EXPECT_EQ(run.output, "");
}

// On a terminal: attended, the page is drawn and the keyboard taken into raw
// mode; unattended, nothing is drawn and the keyboard's mode is never touched.
TEST(ConsoleOutput, OnATerminalOnlyAnAttendedRunDrawsAndTakesTheKeyboard) {
    for (const HostUse use : {HostUse::Attended, HostUse::Unattended}) {
        int master = -1;
        int terminal = -1;
        ASSERT_EQ(openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
        termios before{};
        ASSERT_EQ(tcgetattr(terminal, &before), 0);
        const Child child = StartChild(
            [&](int report) {
                close(master);
                Console console;
                console.stop = EndChildOnStop;
                console.inFd = terminal;
                console.outFd = terminal;
                StartConsole(console, use);
                termios during{};
                tcgetattr(terminal, &during);
                // Read back after StartConsole: raw mode clears ICANON, which a new
                // pseudo-terminal has set, so the flag tells whether the keyboard was taken.
                Report(report, (during.c_lflag & ICANON) != 0 ? "cooked" : "raw");
                WriteText(console.page, "Files made!");
                EndChild(console, 0);
            },
            master);
        close(terminal);
        const std::string mode = ReadReport(child, 6, 5000);
        // Read before the wait, since a frame larger than the terminal's buffer would block the
        // child until someone reads the master side.
        const std::string drawn = Sent(master, 500);
        EXPECT_EQ(WaitForChild(child), 0);
        close(master);
        if (use == HostUse::Attended) {
            EXPECT_EQ(mode, "raw");
            EXPECT_NE(drawn.find("Files made!"), std::string::npos);
        } else {
            EXPECT_EQ(mode, "cooked");
            EXPECT_EQ(drawn, "");
        }
    }
}

// Presents within the test process, into a pipe that stands for the host. SetUp draws the first
// full frame and throws it away, so each test sees just the bytes its own steps cause.
class ConsolePresenting : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pipe(out), 0);
        // Reading an empty pipe then returns at once, which lets a test expect that nothing was
        // sent.
        ASSERT_EQ(fcntl(out[0], F_SETFL, O_NONBLOCK), 0);
        console.stop = EndChildOnStop;
        console.outFd = out[1];
        Present(console);
        Sent(out[0]);
    }
    void TearDown() override {
        close(out[0]);
        close(out[1]);
    }
    int out[2] = {-1, -1};
    Console console;
};

TEST_F(ConsolePresenting, TheBellSoundsOnTheHostAndNeverEntersThePage) {
    SoundBell(console);
    EXPECT_EQ(Sent(out[0]), "\a");
    // Two bells are asked for, by the device and by the page, and the one Present sends a single
    // BEL. BEL moves no cursor and fills no cell, so no other byte goes with it.
    WriteConsoleDevice(console, "\a");
    WriteText(console.page, "\a");
    Present(console);
    EXPECT_EQ(Sent(out[0]), "\a");  // bells of one frame sound once
    EXPECT_EQ(CellAt(console.page, 1, 1).character, ' ');
}

TEST_F(ConsolePresenting, TheConsoleDeviceOnlyFeedsThePageBetweenFrames) {
    console.state->lastPresent = MonotonicNow() + 3'600'000'000'000;  // the next frame is not due
    WriteConsoleDevice(console, "\x1b[0;44;1;37mpreview");
    EXPECT_EQ(Sent(out[0]), "");
    // SGR 0;44;1;37 gives blue background 0x10, intensity 0x08 and white 0x07, together 0x1F. The
    // page has the text although the host has not seen it.
    EXPECT_EQ(CellAt(console.page, 1, 1), (Cell{'p', 0x1F}));
    // The next write finds a frame due and sends what has gathered, so the earlier text arrives in
    // one run with the new character.
    console.state->lastPresent = 0;  // due
    WriteConsoleDevice(console, "!");
    EXPECT_NE(Sent(out[0]).find("preview!"), std::string::npos);
}

TEST_F(ConsolePresenting, ADelayShowsTheScreenBeforeItWaits) {
    std::string shownBeforeWaiting;
    int waited = 0;
    // Stands in for the wait and empties the pipe at that moment, so the text it finds must have
    // been sent before the sleep began. It also spares the test the five seconds.
    console.sleep = [&](int milliseconds) {
        shownBeforeWaiting = Sent(out[0]);
        waited = milliseconds;
    };
    WriteText(console.page, "Files made!");
    Delay(console, 5000);
    // Only changed cells are sent, and the space between the words was blank on the host already.
    // The words may therefore arrive with a cursor move between them, so the search is for the
    // second one alone.
    EXPECT_NE(shownBeforeWaiting.find("made!"), std::string::npos);
    EXPECT_EQ(waited, 5000);
}

TEST_F(ConsolePresenting, TheCursorShapeShowsOrHidesTheHostsCursor) {
    SetCursorShape(console, 0x20, 0x00);
    Present(console);
    EXPECT_EQ(Sent(out[0]), "\x1b[?25l");
    SetCursorShape(console, 0x06, 0x07);
    Present(console);
    // No move comes before the show sequence, because the host's cursor still stands where the
    // page has it.
    EXPECT_EQ(Sent(out[0]), "\x1b[?25h");
}

}  // namespace
