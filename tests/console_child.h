// The console's failures and signals end the process, so its tests that
// reach an end, a signal or the real terminal run it in a child process.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// The status a child ends with when the keyboard ended while a key was awaited.
constexpr int kChildKeyboardEnded = 54;

// A child's end as a run's: the host given back, then the exit code.
[[noreturn]] inline void EndChild(Console& console, int code) {
    ReleaseHost(console);
    std::exit(code);
}

// What the tests' consoles do on a failure: end as the run does, with a
// status that tells the failure (a break as the interrupt signal, a host
// failure by its error number, after its name and operation on standard
// error).
inline void EndChildOnStop(Console& console, const ConsoleFailure& failure) {
    switch (failure.stop) {
    case ConsoleStop::KeyboardEnded: EndChild(console, kChildKeyboardEnded);
    case ConsoleStop::Break: EndChild(console, 128 + SIGINT);
    case ConsoleStop::HostFailed: break;
    }
    // Said on standard error, so that a test sees how often it was handed on.
    const std::string said = std::string(failure.name) + ": " + std::string(failure.operation) + "\n";
    if (write(STDERR_FILENO, said.data(), said.size()) < 0) _exit(98);
    EndChild(console, failure.error);
}

struct Child {
    pid_t pid = -1;
    int report = -1;  // what the child writes to its report descriptor
};

// Forks; the child runs body with the write end of the report pipe, then exits 0.
inline Child StartChild(const std::function<void(int report)>& body, int closeInChild = -1) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (closeInChild >= 0) close(closeInChild);
        body(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    return {pid, fds[0]};
}

inline void Report(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t put = write(fd, text.data(), text.size());
        if (put <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(put));
    }
}

// The bytes a child has sent to fd until it has been quiet for quietMs.
inline std::string Sent(int fd, int quietMs = 0) {
    std::string got;
    char buffer[65536];
    pollfd ready{fd, POLLIN, 0};
    while (poll(&ready, 1, quietMs) > 0) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

// Up to count bytes of the report (fewer at its end), waiting at most timeoutMs for each.
inline std::string ReadReport(const Child& child, std::size_t count, int timeoutMs = 10000) {
    std::string got;
    while (got.size() < count) {
        pollfd ready{child.report, POLLIN, 0};
        if (poll(&ready, 1, timeoutMs) <= 0) break;
        char c;
        if (read(child.report, &c, 1) != 1) break;
        got += c;
    }
    return got;
}

// The child's exit code, or 128 + the signal that ended it; a child that
// outstays timeoutMs is killed (and reported as killed).
inline int WaitForChild(const Child& child, int timeoutMs = 10000) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        int status = 0;
        const pid_t done = waitpid(child.pid, &status, WNOHANG);
        if (done == child.pid) {
            close(child.report);
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        usleep(10000);
    }
    kill(child.pid, SIGKILL);
    int status = 0;
    waitpid(child.pid, &status, 0);
    close(child.report);
    ADD_FAILURE() << "the child did not end";
    return -1;
}

// A new pseudo-terminal, and the settings its terminal side starts with.
struct PseudoTerminal {
    int master = -1;
    int terminal = -1;  // -1 when none could be opened
    termios before{};
};

inline PseudoTerminal OpenPseudoTerminal() {
    PseudoTerminal pty;
    if (openpty(&pty.master, &pty.terminal, nullptr, nullptr, nullptr) != 0) return {};
    EXPECT_EQ(tcgetattr(pty.terminal, &pty.before), 0);
    return pty;
}
