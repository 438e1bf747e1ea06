// The self-check on the stamped program and on altered copies of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <zlib.h>

#include "run/stamp.h"

namespace {

namespace fs = std::filesystem;

// The stamp's marker as placardsmith-stamp writes it; the CRC field follows it.
const std::string kMarker = "Placardsmith\xC3\x5A\x9E\x17";
constexpr std::size_t kFieldBytes = 8;

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SelfCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        program = ReadBytes(PLACARDSMITH_BINARY);
        ASSERT_FALSE(program.empty()) << "build placardsmith first: " << PLACARDSMITH_BINARY;
        stampAt = program.find(kMarker);
        ASSERT_NE(stampAt, std::string::npos);
        ASSERT_EQ(program.find(kMarker, stampAt + 1), std::string::npos);
        char name[] = "/tmp/placardsmith-selfcheck.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }

    // A copy of the program, changed by alter, written as a file.
    fs::path Copy(const std::function<void(std::string&)>& alter) {
        std::string bytes = program;
        alter(bytes);
        const fs::path copy = dir / "placardsmith";
        std::ofstream(copy, std::ios::binary | std::ios::trunc) << bytes;
        return copy;
    }

    std::size_t FieldAt() const { return stampAt + kMarker.size(); }

    std::string program;
    std::size_t stampAt = 0;
    fs::path dir;
};

TEST_F(SelfCheckTest, StampedProgramAndExactCopyAreIntact) {
    EXPECT_TRUE(ExecutableIsIntact(PLACARDSMITH_BINARY));
    EXPECT_TRUE(ExecutableIsIntact(Copy([](std::string&) {})));
}

TEST_F(SelfCheckTest, AnyChangeToTheFileIsFound) {
    struct Case {
        const char* name;
        std::function<void(std::string&, std::size_t fieldAt)> alter;
    };
    const Case cases[] = {
        {"first byte flipped", [](std::string& b, std::size_t) { b.front() ^= 0x01; }},
        {"last byte flipped", [](std::string& b, std::size_t) { b.back() ^= 0x80; }},
        {"byte between stamp and end flipped",
         [](std::string& b, std::size_t at) { b[(at + b.size()) / 2] ^= 0x10; }},
        {"CRC changed", [](std::string& b, std::size_t at) { b[at] ^= 0x01; }},
        {"complement changed", [](std::string& b, std::size_t at) { b[at + 7] ^= 0x40; }},
        {"never stamped", [](std::string& b, std::size_t at) { b.replace(at, kFieldBytes, kFieldBytes, '\0'); }},
        {"a byte appended", [](std::string& b, std::size_t) { b.push_back('\0'); }},
        {"last byte cut off", [](std::string& b, std::size_t) { b.pop_back(); }},
    };
    for (const Case& c : cases) {
        const std::size_t fieldAt = FieldAt();
        EXPECT_FALSE(ExecutableIsIntact(Copy([&](std::string& b) { c.alter(b, fieldAt); }))) << c.name;
    }
}

// A file of filler with a stamp at offset, stamped by the rule: the CRC-32 of
// the whole file with the field at zero, then its complement, little-endian.
// A second copy of the marker goes at secondMarker, if given.
std::string StampedFiller(std::size_t offset, std::size_t size,
                          std::size_t secondMarker = std::string::npos) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) >> 3);
    if (secondMarker != std::string::npos) bytes.replace(secondMarker, kMarker.size(), kMarker);
    bytes.replace(offset, kMarker.size(), kMarker);
    bytes.replace(offset + kMarker.size(), kFieldBytes, kFieldBytes, '\0');
    const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
    const auto crc = static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size)));
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[offset + kMarker.size() + i] = static_cast<char>(crc >> (8 * i));
        bytes[offset + kMarker.size() + 4 + i] = static_cast<char>(~crc >> (8 * i));
    }
    return bytes;
}

TEST_F(SelfCheckTest, StampIsFoundWhereverItLies) {
    // The file is read in 64 KiB pieces: the marker or the field across a
    // boundary, at the start and at the very end.
    constexpr std::size_t kSize = 3 * 65536 + 100;
    const std::size_t offsets[] = {0, 65536 - 8, 65536 - 20, 65536 - 16, 65536, 2 * 65536 - 1,
                                   kSize - 24};
    for (const std::size_t offset : offsets) {
        const std::string stamped = StampedFiller(offset, kSize);
        EXPECT_TRUE(ExecutableIsIntact(Copy([&](std::string& b) { b = stamped; }))) << offset;
        EXPECT_FALSE(ExecutableIsIntact(Copy([&](std::string& b) {
            b = stamped;
            b[(offset + kSize / 2) % kSize] ^= 0x04;
        }))) << offset;
    }
}

TEST_F(SelfCheckTest, SecondMarkerMakesTheFileNotIntact) {
    // Correctly stamped at the first marker, but which stamp counts is no
    // longer clear.
    const std::string twice = StampedFiller(1000, 70000, 50000);
    EXPECT_FALSE(ExecutableIsIntact(Copy([&](std::string& b) { b = twice; })));
    const std::string once = StampedFiller(1000, 70000);
    EXPECT_TRUE(ExecutableIsIntact(Copy([&](std::string& b) { b = once; })));
}

TEST_F(SelfCheckTest, FileThatCannotBeReadIsNotIntact) {
    EXPECT_FALSE(ExecutableIsIntact((dir / "missing").string()));
    EXPECT_FALSE(ExecutableIsIntact(dir.string()));  // opens, but every read fails
    EXPECT_FALSE(ExecutableIsIntact(Copy([](std::string& b) { b.clear(); })));
}

}  // namespace
