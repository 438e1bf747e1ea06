// BULLET.CFG read from the current directory.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <random>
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

}  // namespace

ConfigOutcome ReadConfig(int borderStyleCount, TextEncoding encoding) {
    const Str255 name(kConfigFileName);
    if (const FileCheck found = CheckFile(name, FileUse::Read); found.state != FileState::Usable)
        return Unusable(found);
    const int fd = open(name.ToString().c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    // The file can change after the check, so a failed open is reported as unusable too, with its
    // error number.
    if (fd < 0) return Unusable({FileState::Unopenable, errno});

    TextReader reader = ReaderForFile(fd, {.encoding = encoding, .expandTabs = false});
    ConfigOutcome outcome = ParseConfig(reader, borderStyleCount);
    // The close stands first in the condition, so it runs whatever the parse found. A read error
    // is kept, but a failed close replaces a bad line as the problem.
    if (close(fd) != 0 && outcome.problem != ConfigProblem::ReadFailed) {
        outcome.problem = ConfigProblem::CloseFailed;
        outcome.error = errno;
    }
    // Only a configuration without problems has its 0 replaced. The draw includes both ends, so
    // borderStyleCount must be at least 1.
    if (outcome.problem == ConfigProblem::None && outcome.config.borderStyle == 0)
        outcome.config.borderStyle = RandomBorderStyle(borderStyleCount);
    return outcome;
}
