// A measurement, not a requirement checked: how fast a long bulletin goes
// through the console device. The figures are printed and recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "console/console.h"

namespace {

// 1000 body rows in the colour form of the worked example (about 115 bytes each).
std::string ThousandRows() {
    std::string rows;
    for (int i = 0; i < 1000; ++i)
        rows += " \x1b[0;44;1;37m\xBA\x1b[0;44;37m The quick brown fox jumps over the lazy dog, line " +
                std::to_string(i) + std::string(20, ' ') + "\x1b[0;44;1;37m\xBA\r\n";
    return rows;
}

double SecondsFor(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(ConsoleThroughput, AMillionBulletinRows) {
    const std::string rows = ThousandRows();
    TextPage page;
    AnsiState ansi;
    const double parsing = SecondsFor([&] {
        for (int i = 0; i < 1000; ++i) FeedAnsi(page, ansi, rows);
    });
    Console console;
    console.outFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const double previewing = SecondsFor([&] {
        for (int i = 0; i < 1000; ++i) WriteConsoleDevice(console, rows);
        Present(console);
    });
    close(console.outFd);
    const double megabytes = static_cast<double>(rows.size()) * 1000 / 1e6;
    std::cout << "FeedAnsi: " << megabytes << " MB, 1000000 rows in " << parsing
              << " s; through the console device " << previewing << " s\n";
    RecordProperty("feed_seconds", std::to_string(parsing));
    RecordProperty("preview_seconds", std::to_string(previewing));
    EXPECT_EQ(CellAt(page, 2, 24).character, 0xBA);
}

}  // namespace
