// timed-run [--in FILE] [--out FILE] COMMAND [ARGUMENT ...]: runs COMMAND
// itself (no shell between), its standard input FILE (default /dev/null), its
// standard output FILE (default /dev/null, as is its standard error), and
// prints its wall seconds, its processor seconds (user + system, of the
// command and what it waited for) and its peak resident memory in KiB, all
// to the microsecond the kernel accounts them in. Exits 1 when the command
// did not end with 0.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double Seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

double Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Where the command reads and writes, opened before the clock starts.
struct Redirections {
    int in = -1;
    int out = -1;
    int null = -1;
};

// The options before the command: returns the index of its name, 0 when
// the arguments are wrong or a file cannot be opened.
int TakeOptions(int argc, char** argv, Redirections& redirections) {
    int at = 1;
    for (; at + 1 < argc && argv[at][0] == '-'; at += 2) {
        const bool input = std::strcmp(argv[at], "--in") == 0;
        if (!input && std::strcmp(argv[at], "--out") != 0) return 0;
        const int fd = input ? open(argv[at + 1], O_RDONLY | O_CLOEXEC)
                             : open(argv[at + 1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::fprintf(stderr, "timed-run: %s: %s\n", argv[at + 1], std::strerror(errno));
            return 0;
        }
        (input ? redirections.in : redirections.out) = fd;
    }
    redirections.null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (redirections.null < 0) {
        std::perror("timed-run: /dev/null");
        return 0;
    }
    return at < argc ? at : 0;
}

}  // namespace

int main(int argc, char** argv) {
    Redirections redirections;
    const int command = TakeOptions(argc, argv, redirections);
    if (command == 0) {
        std::fputs("usage: timed-run [--in FILE] [--out FILE] COMMAND [ARGUMENT ...]\n", stderr);
        return 2;
    }
    const int in = redirections.in >= 0 ? redirections.in : redirections.null;
    const int out = redirections.out >= 0 ? redirections.out : redirections.null;
    const double start = Now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("timed-run: fork");
        return 1;
    }
    if (child == 0) {
        if (dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(redirections.null, STDERR_FILENO) < 0)
            _exit(127);
        execvp(argv[command], argv + command);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno == EINTR) continue;
        std::perror("timed-run: wait4");
        return 1;
    }
    const double wall = Now() - start;
    std::printf("%.4f %.4f %ld\n", wall, Seconds(usage.ru_utime) + Seconds(usage.ru_stime), usage.ru_maxrss);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
