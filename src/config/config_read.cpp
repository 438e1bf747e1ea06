// The configuration file read from the descriptor the run opened it as.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "config/config.h"

namespace {

// One of the styles 1 to count, drawn with a generator seeded from the clock.
int RandomBorderStyle(int count) {
    const auto ticks = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    // The seed sequence takes 32-bit values, so the tick count goes in as its low and high halves.
    std::seed_seq seed{static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32)};
    std::mt19937 generator(seed);
    return std::uniform_int_distribution<int>(1, count)(generator);
}

ConfigOutcome Unusable(FileCheck found) {
    ConfigOutcome outcome;
    outcome.problem = ConfigProblem::Unusable;
    outcome.file = found;
    return outcome;
}

// What the open file is, when it is not a regular file.
std::optional<FileCheck> NotRegular(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return FileCheck{FileState::Unopenable, errno};
    // A folder opens for reading; as for every file the run only reads, it is one that cannot be opened.
    if (S_ISDIR(info.st_mode)) return FileCheck{FileState::Unopenable, EISDIR};
    if (!S_ISREG(info.st_mode)) return FileCheck{FileState::NotRegular, 0};
    return std::nullopt;
}

}  // namespace

ConfigOutcome ReadConfig(int fd, int borderStyleCount, TextEncoding encoding) {
    if (const std::optional<FileCheck> found = NotRegular(fd)) {
        close(fd);
        return Unusable(*found);
    }
    TextReader reader = ReaderForFile(fd, {.encoding = encoding, .expandTabs = false});
    ConfigOutcome outcome = ParseConfig(reader, borderStyleCount);
    if (close(fd) != 0 && outcome.problem != ConfigProblem::ReadFailed) {
        outcome.problem = ConfigProblem::CloseFailed;
        outcome.error = errno;
    }
    if (outcome.problem == ConfigProblem::None && outcome.config.borderStyle == 0)
        outcome.config.borderStyle = RandomBorderStyle(borderStyleCount);
    return outcome;
}
