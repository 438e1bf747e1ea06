// The keyboard: a script's bytes through a pipe, every one of them a key;
// a person's keys through a terminal (a pseudo-terminal here) in raw mode,
// with escape sequences as extended keys, typed-ahead keys thrown away, and
// the terminal given back as it was on every way out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "console_private.h"
#include "console_child.h"

namespace {

// Keys from a pipe holding bytes; the write end closed when ended.
struct PipeKeys {
    int fds[2] = {-1, -1};
    Console console;

    PipeKeys(const std::string& bytes, bool ended) {
        console.stop = EndChildOnStop;
        EXPECT_EQ(pipe(fds), 0);
        EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        if (ended) CloseWriter();
        console.inFd = fds[0];
        console.outFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    }
    ~PipeKeys() {
        close(fds[0]);
        CloseWriter();
        close(console.outFd);
    }
    void CloseWriter() {
        if (fds[1] >= 0) close(fds[1]);
        fds[1] = -1;
    }
};

TEST(ConsoleKeyboardPipe, EveryByteIsAKeyAsItStands) {
    const std::string bytes("\x1b[A$\0\x48\x03y\r", 9);
    PipeKeys keys(bytes, true);
    for (const char expected : bytes) EXPECT_EQ(ReadKey(keys.console), static_cast<std::uint8_t>(expected));
}

TEST(ConsoleKeyboardPipe, DiscardingWaitingKeysKeepsAScriptsInput) {
    PipeKeys keys("ab", false);
    DiscardWaitingKeys(keys.console);
    EXPECT_EQ(ReadKey(keys.console), 'a');
    DiscardWaitingKeys(keys.console);
    EXPECT_EQ(ReadKey(keys.console), 'b');
}

TEST(ConsoleKeyboardPipe, AKeyAwaitedAfterTheEndOfTheInputEndsTheRun) {
    PipeKeys keys("$", true);
    EXPECT_EQ(ReadKey(keys.console), '$');
    EXPECT_EXIT(ReadKey(keys.console), ::testing::ExitedWithCode(kChildKeyboardEnded), "^$");
}

// A pseudo-terminal as the keyboard: the test types at the master side.
class ConsoleKeyboardTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(tcgetattr(slave, &original), 0);
    }
    void TearDown() override {
        if (master >= 0) close(master);
        close(slave);
    }

    // A child with the console on the terminal; it reports "R" once started,
    // then runs body.
    Child Start(
        const std::function<void(Console&, int report)>& body, const std::function<void()>& before = [] {}) {
        const int keyboard = slave;
        return StartChild(
            [&, keyboard](int report) {
                before();
                Console console;
                console.stop = EndChildOnStop;
                console.inFd = keyboard;
                console.outFd = open("/dev/null", O_WRONLY);
                StartConsole(console);
                Report(report, "R");
                body(console, report);
            },
            master);
    }

    void Type(std::string_view keys) {
        ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    termios Now() const {
        termios mode{};
        EXPECT_EQ(tcgetattr(slave, &mode), 0);
        return mode;
    }

    void ExpectGivenBack() const {
        const termios now = Now();
        EXPECT_EQ(now.c_iflag, original.c_iflag);
        EXPECT_EQ(now.c_oflag, original.c_oflag);
        EXPECT_EQ(now.c_lflag, original.c_lflag);
        EXPECT_EQ(now.c_cflag, original.c_cflag);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(now.c_cc), NCCS),
                  std::string(reinterpret_cast<const char*>(original.c_cc), NCCS));
    }

    bool InRawMode() const { return (Now().c_lflag & (ICANON | ECHO)) == 0; }

    int master = -1;
    int slave = -1;
    termios original{};
};

// Reports every key read up to and including "#".
void ReportKeysUntilHash(Console& console, int report) {
    std::string keys;
    std::uint8_t key;
    do keys += static_cast<char>(key = ReadKey(console));
    while (key != '#');
    Report(report, keys);
}

std::string Extended(int scanCode) { return std::string(1, '\0') + static_cast<char>(scanCode); }

TEST_F(ConsoleKeyboardTerminal, TheKeyboardIsInRawModeFromTheStartAndGivenBackAtTheEnd) {
    const Child child = Start([](Console& console, int) {
        ReadKey(console);
        EndChild(console, 0);
    });
    ASSERT_EQ(ReadReport(child, 1), "R");
    EXPECT_TRUE(InRawMode());
    EXPECT_EQ(Now().c_lflag & ISIG, original.c_lflag & ISIG);  // Ctrl-C stays a signal
    Type("x");
    EXPECT_EQ(WaitForChild(child), 0);
    ExpectGivenBack();
}

TEST_F(ConsoleKeyboardTerminal, EscapeSequencesBecomeExtendedKeys) {
    struct Case {
        const char* sequence;
        int scanCode;
    };
    const Case cases[] = {
        {"\x1b[A", 72},    {"\x1b[B", 80},    {"\x1b[C", 77},    {"\x1b[D", 75},   {"\x1bOA", 72},    {"\x1bOB", 80},
        {"\x1bOC", 77},    {"\x1bOD", 75},    {"\x1b[H", 71},    {"\x1b[F", 79},   {"\x1bOH", 71},    {"\x1bOF", 79},
        {"\x1b[1~", 71},   {"\x1b[7~", 71},   {"\x1b[4~", 79},   {"\x1b[8~", 79},  {"\x1b[2~", 82},   {"\x1b[3~", 83},
        {"\x1b[5~", 73},   {"\x1b[6~", 81},   {"\x1bOP", 59},    {"\x1bOQ", 60},   {"\x1bOR", 61},    {"\x1bOS", 62},
        {"\x1b[11~", 59},  {"\x1b[12~", 60},  {"\x1b[13~", 61},  {"\x1b[14~", 62}, {"\x1b[15~", 63},  {"\x1b[17~", 64},
        {"\x1b[18~", 65},  {"\x1b[19~", 66},  {"\x1b[20~", 67},  {"\x1b[21~", 68}, {"\x1b[23~", 133}, {"\x1b[24~", 134},
        {"\x1b[1;5A", 72}, {"\x1b[3;2~", 83}, {"\x1b[1;2P", 59}, {"\x1b[[A", 59},  {"\x1b[[E", 63},
    };
    std::string typed;
    std::string expected;
    for (const Case& c : cases) {
        typed += c.sequence;
        typed += 'k';
        expected += Extended(c.scanCode) + "k";
    }
    // Sequences of no key the program knows are consumed; plain keys pass as they are.
    typed += "\x1b[200~\x1b[I\x1bOM\ra\x7f#";
    expected += "\ra\x7f#";
    const Child child = Start(ReportKeysUntilHash);
    ASSERT_EQ(ReadReport(child, 1), "R");
    Type(typed);
    EXPECT_EQ(ReadReport(child, expected.size()), expected);
    EXPECT_EQ(WaitForChild(child), 0);
}

TEST_F(ConsoleKeyboardTerminal, AnEscWithNothingAfterItIsTheEscKey) {
    const Child child = Start(ReportKeysUntilHash);
    ASSERT_EQ(ReadReport(child, 1), "R");
    Type("\x1b");
    usleep(300000);
    Type("x\x1b[");
    usleep(300000);
    Type("A\x1bx#");  // Esc and a key at once (Alt-x): both keys
    EXPECT_EQ(ReadReport(child, 9), "\x1bx\x1b[A\x1bx#");
    EXPECT_EQ(WaitForChild(child), 0);
}

TEST_F(ConsoleKeyboardTerminal, KeysTypedAheadAreDiscardedReadAheadOnesIncluded) {
    const int keyboard = slave;
    const Child child = Start([keyboard](Console& console, int report) {
        pollfd typed{keyboard, POLLIN, 0};
        poll(&typed, 1, 5000);
        usleep(200000);  // every typed-ahead key has arrived
        // The first key; the read takes the keys after it ahead.
        Report(report, std::string(1, static_cast<char>(ReadKey(console))));
        DiscardWaitingKeys(console);
        Report(report, "D");
        Report(report, std::string(1, static_cast<char>(ReadKey(console))));
    });
    ASSERT_EQ(ReadReport(child, 1), "R");
    Type("xabc\x1b[A");
    ASSERT_EQ(ReadReport(child, 2), "xD");
    Type("$");
    EXPECT_EQ(ReadReport(child, 1), "$");
    EXPECT_EQ(WaitForChild(child), 0);
}

TEST_F(ConsoleKeyboardTerminal, AClosedTerminalEndsTheRunWhenAKeyIsAwaited) {
    const Child child = Start([](Console& console, int) { ReadKey(console); });
    ASSERT_EQ(ReadReport(child, 1), "R");
    close(master);
    master = -1;
    EXPECT_EQ(WaitForChild(child), kChildKeyboardEnded);
}

TEST_F(ConsoleKeyboardTerminal, CtrlCEndsTheRunWithTheTerminalGivenBack) {
    const int terminal = slave;
    // The terminal as the child's controlling terminal, so Ctrl-C makes SIGINT.
    const Child child = Start([](Console& console, int) { ReadKey(console); },
                              [terminal] {
                                  setsid();
                                  ioctl(terminal, TIOCSCTTY, 0);
                              });
    ASSERT_EQ(ReadReport(child, 1), "R");
    Type("\x03");
    EXPECT_EQ(WaitForChild(child), 128 + SIGINT);
    ExpectGivenBack();
}

TEST_F(ConsoleKeyboardTerminal, CtrlCIsABreakEvenWhenItIsNoSignalKey) {
    termios noInterrupt = original;
    noInterrupt.c_cc[VINTR] = _POSIX_VDISABLE;
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &noInterrupt), 0);
    original = noInterrupt;
    const Child child = Start([](Console& console, int) { ReadKey(console); });
    ASSERT_EQ(ReadReport(child, 1), "R");
    Type("\x03");
    EXPECT_EQ(WaitForChild(child), 128 + SIGINT);
    ExpectGivenBack();
}

TEST_F(ConsoleKeyboardTerminal, EndingSignalsGiveTheTerminalBack) {
    for (const int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
        const Child child = Start([](Console& console, int) { ReadKey(console); });
        ASSERT_EQ(ReadReport(child, 1), "R");
        ASSERT_TRUE(InRawMode());
        kill(child.pid, signal);
        EXPECT_EQ(WaitForChild(child), 128 + signal) << signal;
        ExpectGivenBack();
    }
}

TEST_F(ConsoleKeyboardTerminal, ASuspendedRunGivesTheTerminalBackAndTakesItAgainWhenResumed) {
    // In a process group of its own, as a shell's job would be.
    const Child child = Start(ReportKeysUntilHash, [] { setpgid(0, 0); });
    ASSERT_EQ(ReadReport(child, 1), "R");
    kill(child.pid, SIGTSTP);
    int status = 0;
    ASSERT_EQ(waitpid(child.pid, &status, WUNTRACED), child.pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    ExpectGivenBack();
    kill(child.pid, SIGCONT);
    for (int i = 0; i < 300 && !InRawMode(); ++i) usleep(10000);
    EXPECT_TRUE(InRawMode());
    Type("q#");
    EXPECT_EQ(ReadReport(child, 2), "q#");
    EXPECT_EQ(WaitForChild(child), 0);
}

TEST_F(ConsoleKeyboardTerminal, AResizedTerminalIsRedrawnInFullAroundTheCursor) {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
    const int terminal = slave;
    const Child child = StartChild(
        [terminal](int report) {
            Console console;
            console.stop = EndChildOnStop;
            console.inFd = terminal;
            console.outFd = terminal;
            StartConsole(console);
            for (int row = 1; row <= kPageRows; ++row) WriteLine(console.page, std::string(79, 'x'));
            Present(console);
            Report(report, "R");
            ReadKey(console);
        },
        -1);
    ASSERT_EQ(ReadReport(child, 1), "R");
    // What the host has been sent so far, and then what comes after the resize.
    EXPECT_NE(Sent(master, 300).find("\x1b[2J"), std::string::npos);
    size.ws_col = 40;
    size.ws_row = 10;
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
    kill(child.pid, SIGWINCH);
    const std::string redraw = Sent(master, 1000);
    EXPECT_EQ(redraw.find("\x1b[0m\x1b[H\x1b[2J"), 0u);
    // Every cursor placement ESC [ row ; column H stays on the smaller host.
    for (std::size_t at = redraw.find("\x1b["); at != std::string::npos; at = redraw.find("\x1b[", at + 1)) {
        int row = 0;
        int column = 0;
        char end = 0;
        if (std::sscanf(redraw.c_str() + at + 2, "%d;%d%c", &row, &column, &end) != 3 || end != 'H') continue;
        EXPECT_LE(row, 10);
        EXPECT_LE(column, 40);
    }
    // The 9 page rows above the notice that end at the cursor's row 25: rows
    // 17-24 of x and the blank row the last line end scrolled in; then the
    // notice, whose "80x25" holds one x more.
    EXPECT_EQ(std::count(redraw.begin(), redraw.end(), 'x'), 8 * 40 + 1);
    EXPECT_NE(redraw.find("wants an 80x25 window"), std::string::npos);
    Type("q");
    EXPECT_EQ(WaitForChild(child), 0);
}

}  // namespace
