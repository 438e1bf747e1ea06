// placardsmith-bench [--preview] [--wrap] FILE: the configuration reading
// and the pipeline of "placardsmith [--wrap] FILE" with no screens, pauses or
// keys, so that the work of a run can be timed against other programs. Its
// bulletin files are not synced to the disk.
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

#include "run/run.h"

// The bulletin files' fsyncs are left out: the floor this is measured against
// pays them alike, and they time the disk, not the run.
extern "C" int fsync(int) { return 0; }

int main(int argc, char** argv) {
    const char* file = nullptr;
    bool preview = false;
    bool wrap = false;
    bool usage = false;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--preview") preview = true;
        else if (argument == "--wrap") wrap = true;
        else if (argument.starts_with("-") || file != nullptr) usage = true;
        else file = argv[index];
    }
    if (usage || file == nullptr) {
        std::fputs("usage: placardsmith-bench [--preview] [--wrap] FILE\n", stderr);
        return 2;
    }
    Console console;
    console.sleep = [](int) {};
    console.outFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (console.outFd < 0) {
        std::perror("placardsmith-bench: /dev/null");
        return 1;
    }
    const int fd = open(std::string(kConfigFileName).c_str(), O_RDONLY | O_CLOEXEC);
    const ConfigOutcome read = ReadConfig(fd, kBorderStyleCount);
    if (read.problem != ConfigProblem::None) {
        std::fputs("placardsmith-bench: BULLET.CFG is missing or not valid\n", stderr);
        return 1;
    }
    const BulletinConfig& config = read.config;
    BulletinJob job = JobFromArguments(file, Str255(), config);
    job.wrap = wrap;
    const ConsoleDevice device =
        preview ? ConsoleDevice([&console](std::string_view bytes) { WriteConsoleDevice(console, bytes); })
                : ConsoleDevice([](std::string_view) {});
    RunBulletin(console, config, BuiltInStyle(config.borderStyle), job, device);
    if (preview) Present(console);
    return close(console.outFd) == 0 ? 0 : 1;
}
