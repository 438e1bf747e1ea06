// The host terminal: the standard descriptors made safe, the keyboard's raw
// mode, the host's size, and the signal handlers that give the terminal back.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "console_private.h"

namespace {

// Everything the signal handlers touch lives in this one file-static record.
// They do only async-signal-safe work with it: call the run's clean-up, write
// the leave sequence, reset the terminal mode and discard typed-ahead keys,
// raise or end the process, and set flags that the program acts on later
// (TakeHostEvents).
struct HostTerminal {
    volatile sig_atomic_t taken = 0;  // StartConsole ran: there is a terminal to give back
    int inFd = 0;
    int outFd = 1;
    termios saved{};  // the keyboard's terminal mode as it was found
    termios raw{};
    volatile sig_atomic_t rawMode = 0;   // raw mode was taken and is still to be given back
    volatile sig_atomic_t leaveRow = 0;  // 0 until a frame is drawn: the cursor is left alone
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t resumed = 0;
    void (*cleanup)() = nullptr;            // the run's, before the process ends (not when it stops)
    int (*exitCode)(int signal) = nullptr;  // the run's last word, and the code it ends with
};

HostTerminal host;

// The crash handler's own stack, so that a stack overflow still gives the terminal back.
constexpr std::size_t kSignalStackBytes = 64 * 1024;
alignas(16) char signalStack[kSignalStackBytes];

// ESC [ row ;1H (for a row from 1 on), ESC [0m ESC [?25h into buffer (at
// least 32 bytes); async-signal-safe.
std::size_t FormatLeave(char* buffer, int row) {
    constexpr std::string_view kReset = "\x1b[0m\x1b[?25h";
    std::size_t n = 0;
    if (row > 0) {
        buffer[n++] = '\x1b';
        buffer[n++] = '[';
        char digits[12];
        std::size_t count = 0;
        for (unsigned value = static_cast<unsigned>(row); value != 0 && count < sizeof digits; value /= 10)
            digits[count++] = static_cast<char>('0' + value % 10);
        while (count > 0) buffer[n++] = digits[--count];
        for (const char c : std::string_view(";1H")) buffer[n++] = c;
    }
    for (const char c : kReset) buffer[n++] = c;
    return n;
}

int SetTerminalMode(int fd, const termios& mode) {
    int result;
    do result = tcsetattr(fd, TCSANOW, &mode);
    while (result != 0 && errno == EINTR);
    return result;
}

// The keyboard's own mode back, then the keys typed ahead thrown away: the
// DOS program's never reached the shell after it.
void RestoreKeyboard() {
    SetTerminalMode(host.inFd, host.saved);
    tcflush(host.inFd, TCIFLUSH);
}

// The terminal given back from a signal handler. A failed write cannot be
// reported from here and changes nothing about what follows.
void GiveTerminalBackFromHandler() {
    char buffer[32];
    std::size_t n = FormatLeave(buffer, host.leaveRow);
    // The row the terminal's prompt goes to is emptied (of a pager's prompt, say).
    if (host.leaveRow > 0)
        for (const char c : std::string_view("\x1b[K")) buffer[n++] = c;
    if (write(host.outFd, buffer, n) < 0) {}
    if (host.rawMode != 0) RestoreKeyboard();
}

// Before the process ends: the run's clean-up, then the terminal.
void GiveBackFromHandler() {
    if (host.cleanup != nullptr) host.cleanup();
    GiveTerminalBackFromHandler();
}

void OnTermination(int signal) {
    GiveBackFromHandler();
    _exit(host.exitCode != nullptr ? host.exitCode(signal) : 128 + signal);
}

// A crash: the terminal given back, then the signal's own default action (a
// core dump where the system keeps one), on return from here.
void OnCrash(int signal) {
    GiveBackFromHandler();
    std::signal(signal, SIG_DFL);
    raise(signal);
}

// The handler put in place; the action it replaced read into previous, when given.
int InstallHandler(int signal, void (*handler)(int), struct sigaction* previous = nullptr) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);
    // A crash may come from a stack that has no room left.
    action.sa_flags = SA_RESTART | (handler == OnCrash ? SA_ONSTACK : 0);
    return sigaction(signal, &action, previous);
}

// Suspended (Ctrl-Z): the terminal is given back, the process stops by the
// default action, and once continued the program takes the terminal again.
// The run's clean-up is not called: a suspended run goes on after fg, with
// its files.
void OnSuspend(int) {
    const int savedErrno = errno;
    GiveTerminalBackFromHandler();
    signal(SIGTSTP, SIG_DFL);
    sigset_t suspend;
    sigemptyset(&suspend);
    sigaddset(&suspend, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &suspend, nullptr);
    raise(SIGTSTP);
    InstallHandler(SIGTSTP, OnSuspend);
    host.resumed = 1;
    errno = savedErrno;
}

void OnContinue(int) { host.resumed = 1; }
void OnResize(int) { host.resized = 1; }

// A signal the run was started with ignored (nohup, a background job) stays
// ignored: the handler goes in and the action it replaced comes out in one
// call (one system call a signal, not two), and an ignoring is put back. The
// caller blocks every signal meanwhile, so that one sent between the two is
// discarded when the ignoring is put back, as it would have been, not handled.
void InstallUnlessIgnored(int signal, void (*handler)(int)) {
    struct sigaction previous {};
    if (InstallHandler(signal, handler, &previous) == 0 && previous.sa_handler == SIG_IGN)
        sigaction(signal, &previous, nullptr);
}

// Every signal whose default action ends the process, apart from the crashes
// and the two that stand for a failed write; the real-time signals too. Each
// ends the run with 128 + its number.
constexpr int kTerminatingSignals[] = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM,
                                       SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR,  SIGIO,   SIGSTKFLT};
// Ignored, so that a write to a closed pipe or past the file-size limit fails
// with EPIPE or EFBIG and is reported as the failed write it is; sent by kill
// they change nothing.
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

void InstallSignalHandlers() {
    stack_t alternate{};
    alternate.ss_sp = signalStack;
    alternate.ss_size = sizeof signalStack;
    sigaltstack(&alternate, nullptr);
    // A signal sent while the handlers go in waits until they are all in.
    sigset_t every, before;
    sigfillset(&every);
    sigprocmask(SIG_BLOCK, &every, &before);
    for (const int signal : kTerminatingSignals) InstallUnlessIgnored(signal, OnTermination);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) InstallUnlessIgnored(signal, OnTermination);
    for (const int signal : kCrashSignals) InstallUnlessIgnored(signal, OnCrash);
    InstallUnlessIgnored(SIGTSTP, OnSuspend);
    InstallHandler(SIGCONT, OnContinue);
    InstallHandler(SIGWINCH, OnResize);
    for (const int signal : kIgnoredSignals) std::signal(signal, SIG_IGN);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// A closed standard descriptor is filled with /dev/null, so that no file
// opened later can take its place: standard output read-only, so that every
// write to it fails instead of landing in a bulletin file.
void OccupyStandardDescriptors(Console& console) {
    constexpr int kModes[3] = {O_RDONLY, O_RDONLY, O_WRONLY};
    for (int fd = 0; fd < 3; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", kModes[fd]);
        if (opened == fd) continue;
        // Nothing has been drawn yet, and nothing is to be.
        console.state->outputFailed = true;
        StopConsole(console, {ConsoleStop::HostFailed, "/dev/null", "open", opened < 0 ? errno : EBADF});
    }
}

// Raw keyboard input: no echo, no line editing, no flow control, every byte at
// once. Signal keys stay on, so Ctrl-C, Ctrl-\ and Ctrl-Z act at any moment
// of the run, not only while a key is read.
termios RawModeOf(termios mode) {
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    mode.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | INPCK | BRKINT);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return mode;
}

bool TakeKeyboard(Console& console) {
    if (isatty(console.inFd) == 0 || tcgetattr(console.inFd, &host.saved) != 0) return false;
    host.raw = RawModeOf(host.saved);
    host.rawMode = 1;
    if (SetTerminalMode(console.inFd, host.raw) != 0)
        StopConsole(console, {ConsoleStop::HostFailed, "standard input", "terminal setting", errno});
    return true;
}

void MeasureHost(Console& console) {
    winsize size{};
    const bool known = ioctl(console.outFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0;
    console.state->host.columns = known ? size.ws_col : kPageColumns;
    console.state->host.rows = known ? size.ws_row : kPageRows;
}

void GiveBackAtExit() {
    if (host.cleanup != nullptr) host.cleanup();
    GiveBackTerminal();
}

}  // namespace

void StartConsole(Console& console, HostUse use) {
    OccupyStandardDescriptors(console);
    console.state->drawing = use == HostUse::Attended && isatty(console.outFd) != 0;
    host.inFd = console.inFd;
    // Where nothing is drawn the handlers have nothing to put right: their
    // write to descriptor -1 goes nowhere.
    host.outFd = console.state->drawing ? console.outFd : -1;
    host.taken = 1;
    InstallSignalHandlers();
    console.state->keyboard.isTerminal = use == HostUse::Attended && TakeKeyboard(console);
    MeasureHost(console);
    // Whatever way the process ends, the keyboard's mode goes back with it.
    static bool registered = false;
    if (!registered) registered = std::atexit(GiveBackAtExit) == 0;
}

void TakeHostEvents(Console& console) {
    if (host.resumed != 0) {
        host.resumed = 0;
        if (host.rawMode != 0 && SetTerminalMode(host.inFd, host.raw) != 0)
            StopConsole(console, {ConsoleStop::HostFailed, "standard input", "terminal setting", errno});
        MeasureHost(console);
        console.state->host.valid = false;
    }
    if (host.resized != 0) {
        host.resized = 0;
        MeasureHost(console);
        console.state->host.valid = false;
    }
}

// On the way out a terminal that refuses its old mode leaves nothing else to try.
void GiveBackTerminal() {
    if (host.rawMode == 0) return;
    host.rawMode = 0;
    RestoreKeyboard();
}

void SetSignalCleanup(void (*cleanup)(), int (*exitCode)(int signal)) {
    host.cleanup = cleanup;
    host.exitCode = exitCode;
}

void GiveBackNow() {
    if (host.taken != 0) GiveBackFromHandler();
}

int LeaveRow(const Console& console) {
    const HostFrame& host = console.state->host;
    return std::max(1, std::min({console.page.row - host.viewTop + 1, kPageRows, host.rows}));
}

void NoteLeaveRow(int row) { host.leaveRow = row; }

std::string LeaveSequence(int row) {
    char buffer[32];
    return std::string(buffer, FormatLeave(buffer, row));
}
