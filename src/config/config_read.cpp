// BULLET.CFG read from the current directory; every failure ends the run on
// its screen.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <random>
#include <unistd.h>

#include "config/config.h"
#include "console/console.h"
#include "screen/screen.h"

namespace {

constexpr std::string_view kConfigName = "BULLET.CFG";

// One of the built-in styles 1-4, drawn with a generator seeded from the clock.
int RandomBorderStyle() {
    const auto ticks = static_cast<std::uint64_t>(
        std::chrono::system_clock::now().time_since_epoch().count());
    std::seed_seq seed{static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32)};
    std::mt19937 generator(seed);
    return std::uniform_int_distribution<int>(1, 4)(generator);
}

}  // namespace

BulletinConfig ReadConfig(Console& console) {
    const Str255 name(kConfigName);
    if (!FileExists(name)) ShowFatalFileError(console, name);
    const int fd = open(FilePath(name).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) ShowFatalFileError(console, name);

    DosTextReader reader = ReaderForFile(fd);
    const ConfigParse parse = ParseConfig(reader);
    if (parse.readError != 0) EndRunWithIoError(console, kConfigName, "read", parse.readError);
    if (close(fd) != 0) EndRunWithIoError(console, kConfigName, "close", errno);
    if (parse.badLine != 0) ShowConfigError(console);

    BulletinConfig config = parse.config;
    if (config.borderStyle == 0) config.borderStyle = RandomBorderStyle();
    return config;
}
