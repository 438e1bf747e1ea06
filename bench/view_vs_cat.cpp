// view-vs-cat PLACARDSMITH FILE [ROUNDS]: the processor time of
// `placardsmith --view FILE` and `placardsmith --check FILE` against
// `cat FILE` writing to the same place, each measured on the child process
// alone (user + system, wait4):
//   - text form: standard output a pipe, drained by this program;
//   - paged: standard output an 80x25 pseudo-terminal, drained by this
//     program, the keys (one blank a page) read from a file on standard input;
//   - --check: standard output a pipe, drained by this program (its findings
//     are a few lines, cat's the whole file).
// Each is run once a round, in turn, for ROUNDS rounds (default 7); prints the
// median seconds of each, the median of the per-round ratios to cat and their
// range, and the largest peak memory of the placardsmith runs.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

double Seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

struct Usage {
    double seconds = 0;  // user + system
    long peakKiB = 0;
};

// Reads everything from fd until the child has ended; returns what it used.
Usage DrainAndWait(int fd, pid_t child) {
    char buffer[65536];
    int status = 0;
    rusage usage{};
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 50) > 0) {
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got > 0) continue;
        }
        const pid_t done = wait4(child, &status, WNOHANG, &usage);
        if (done == child) break;
    }
    // --check ends with 1 for a file with a warning.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) std::fprintf(stderr, "view-vs-cat: a run failed (%d)\n", status);
    return {Seconds(usage.ru_utime) + Seconds(usage.ru_stime), usage.ru_maxrss};
}

Usage RunIntoPipe(const std::vector<std::string>& command) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    const pid_t child = fork();
    if (child == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    const Usage usage = DrainAndWait(fds[0], child);
    close(fds[0]);
    return usage;
}

Usage RunOnTerminal(const std::vector<std::string>& command, const char* keys) {
    int master = -1;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
        const int input = open(keys, O_RDONLY);
        dup2(input, STDIN_FILENO);
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    const Usage usage = DrainAndWait(master, child);
    close(master);
    return usage;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: view-vs-cat PLACARDSMITH FILE [ROUNDS]\n", stderr);
        return 2;
    }
    const std::string program = argv[1];
    const std::string file = argv[2];
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 7;
    char keys[] = "/tmp/view-vs-cat-keys.XXXXXX";
    const int keysFd = mkstemp(keys);
    const std::string blanks(1 << 20, ' ');
    if (keysFd < 0 || write(keysFd, blanks.data(), blanks.size()) != static_cast<ssize_t>(blanks.size())) return 1;
    close(keysFd);
    struct Row {
        const char* name;
        std::vector<double> cat, program;
        long peakKiB = 0;  // the largest of the placardsmith runs
    };
    const auto add = [](Row& row, const Usage& cat, const Usage& program) {
        row.cat.push_back(cat.seconds);
        row.program.push_back(program.seconds);
        row.peakKiB = std::max(row.peakKiB, program.peakKiB);
    };
    Row text{"--view, text form (a pipe)", {}, {}};
    Row paged{"--view, paged (80x25)", {}, {}};
    Row check{"--check (a pipe)", {}, {}};
    for (int round = 0; round < rounds; ++round) {
        add(text, RunIntoPipe({"cat", file}), RunIntoPipe({program, "--view", file}));
        add(paged, RunOnTerminal({"cat", file}, keys), RunOnTerminal({program, "--view", file}, keys));
        add(check, RunIntoPipe({"cat", file}), RunIntoPipe({program, "--check", file}));
    }
    unlink(keys);
    std::printf("%-28s %10s %10s %8s %12s %14s\n", "", "cat s", "program s", "ratio", "rounds", "program KiB");
    for (const Row* row : {&text, &paged, &check}) {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < row->cat.size(); ++i) ratios.push_back(row->program[i] / row->cat[i]);
        const auto [least, most] = std::minmax_element(ratios.begin(), ratios.end());
        std::printf("%-28s %10.4f %10.4f %8.2f %5.2f-%-6.2f %14ld\n", row->name, Median(row->cat), Median(row->program),
                    Median(ratios), *least, *most, row->peakKiB);
    }
    return 0;
}
