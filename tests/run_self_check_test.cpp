// The self-check's stamp on the stamped program, on altered and stripped
// copies of it, and on a small ELF file stamped by the rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>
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

// The file offset of a section's first byte and its size, from the section headers.
struct Section {
    std::size_t offset = 0;
    std::size_t size = 0;
};

Section SectionOf(const std::string& bytes, const std::string& wanted) {
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    const auto shdr = [&](std::size_t i) {
        Elf64_Shdr section;
        std::memcpy(&section, bytes.data() + header.e_shoff + i * sizeof section, sizeof section);
        return section;
    };
    const Elf64_Shdr names = shdr(header.e_shstrndx);
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr section = shdr(i);
        if (bytes.c_str() + names.sh_offset + section.sh_name == wanted) return {section.sh_offset, section.sh_size};
    }
    return {};
}

TEST_F(SelfCheckTest, ChangesToWhatIsLoadedAreFound) {
    const Section text = SectionOf(program, ".text");
    const Section rodata = SectionOf(program, ".rodata");
    ASSERT_GT(text.size, 0u);
    ASSERT_GT(rodata.size, 0u);
    struct Case {
        const char* name;
        std::function<void(std::string&, std::size_t fieldAt)> alter;
    };
    const Case cases[] = {
        {"code byte flipped", [&](std::string& b, std::size_t) { b[text.offset + text.size / 2] ^= 0x01; }},
        {"read-only data byte flipped",
         [&](std::string& b, std::size_t) { b[rodata.offset + rodata.size / 3] ^= 0x20; }},
        {"entry point changed", [](std::string& b, std::size_t) { b[offsetof(Elf64_Ehdr, e_entry)] ^= 0x10; }},
        {"marker changed", [](std::string& b, std::size_t at) { b[at - 3] ^= 0x01; }},
        {"CRC changed", [](std::string& b, std::size_t at) { b[at] ^= 0x01; }},
        {"complement changed", [](std::string& b, std::size_t at) { b[at + 7] ^= 0x40; }},
        {"never stamped", [](std::string& b, std::size_t at) { b.replace(at, kFieldBytes, kFieldBytes, '\0'); }},
        {"cut inside the loaded bytes", [&](std::string& b, std::size_t) { b.resize(text.offset + 16); }},
    };
    for (const Case& c : cases) {
        const std::size_t fieldAt = FieldAt();
        EXPECT_FALSE(ExecutableIsIntact(Copy([&](std::string& b) { c.alter(b, fieldAt); }))) << c.name;
    }
}

TEST_F(SelfCheckTest, WhatIsNotLoadedMayChange) {
    // The section headers and symbol tables: strip rewrites them, the loader never reads them.
    EXPECT_TRUE(ExecutableIsIntact(Copy([](std::string& b) { b.back() ^= 0x80; })));
    EXPECT_TRUE(ExecutableIsIntact(Copy([](std::string& b) { b.push_back('\0'); })));
    for (const char* strip : {"strip", "strip --strip-debug"}) {
        const fs::path copy = Copy([](std::string&) {});
        ASSERT_EQ(std::system((std::string(strip) + " " + copy.string()).c_str()), 0) << strip;
        EXPECT_LT(fs::file_size(copy), program.size()) << strip;
        EXPECT_TRUE(ExecutableIsIntact(copy)) << strip;
    }
}

// A small ELF file: its header, one program header whose loadable segment is
// the first loaded bytes, and the marker at markerAt; the rest is not loaded.
constexpr std::size_t kFileBytes = 4096;
constexpr std::size_t kLoaded = 2048;
constexpr std::size_t kMarkerAt = 1000;

std::string SmallProgram(std::size_t fileBytes = kFileBytes, std::size_t loaded = kLoaded,
                         std::size_t markerAt = kMarkerAt) {
    std::string bytes(fileBytes, '\0');
    for (std::size_t i = sizeof(Elf64_Ehdr) + sizeof(Elf64_Phdr); i < fileBytes; ++i)
        bytes[i] = static_cast<char>((i * 131) >> 3);
    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_phoff = sizeof header;
    header.e_phentsize = sizeof(Elf64_Phdr);
    header.e_phnum = 1;
    header.e_shoff = 3000;
    header.e_shnum = 7;
    Elf64_Phdr load{};
    load.p_type = PT_LOAD;
    load.p_offset = 0;
    load.p_filesz = loaded;
    std::memcpy(bytes.data(), &header, sizeof header);
    std::memcpy(bytes.data() + sizeof header, &load, sizeof load);
    bytes.replace(markerAt, kMarker.size(), kMarker);
    bytes.replace(markerAt + kMarker.size(), kFieldBytes, kFieldBytes, '\0');
    return bytes;
}

// The stamp of a small program, stamped as a copy, is by the rule: the CRC-32
// of the ELF header with its section-table fields at zero, the program header,
// then the loaded segment with the field at zero; then its complement.
void ExpectStampByTheRule(const std::string& program, const std::string& stamped, std::size_t loaded,
                          std::size_t markerAt) {
    std::string covered = program;
    std::memset(covered.data() + offsetof(Elf64_Ehdr, e_shoff), 0, sizeof(Elf64_Off));
    std::memset(covered.data() + offsetof(Elf64_Ehdr, e_shnum), 0, 2 * sizeof(Elf64_Half));
    const std::string hashed = covered.substr(0, sizeof(Elf64_Ehdr)) +
                               covered.substr(sizeof(Elf64_Ehdr), sizeof(Elf64_Phdr)) + covered.substr(0, loaded);
    const auto crc = static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(hashed.data()), static_cast<uInt>(hashed.size())));
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(static_cast<std::uint8_t>(stamped[markerAt + kMarker.size() + i]),
                  static_cast<std::uint8_t>(crc >> (8 * i)));
        EXPECT_EQ(static_cast<std::uint8_t>(stamped[markerAt + kMarker.size() + 4 + i]),
                  static_cast<std::uint8_t>(~crc >> (8 * i)));
    }
    EXPECT_EQ(stamped.substr(0, markerAt + kMarker.size()), program.substr(0, markerAt + kMarker.size()));
    EXPECT_EQ(stamped.substr(markerAt + kMarker.size() + kFieldBytes),
              program.substr(markerAt + kMarker.size() + kFieldBytes));
}

TEST_F(SelfCheckTest, StampIsTheCrcOfTheLoadedBytes) {
    const fs::path copy = Copy([](std::string& b) { b = SmallProgram(); });
    ASSERT_EQ(StampExecutable(copy.string()), "");
    const std::string stamped = ReadBytes(copy);
    ExpectStampByTheRule(SmallProgram(), stamped, kLoaded, kMarkerAt);
    EXPECT_TRUE(ExecutableIsIntact(copy));
    EXPECT_FALSE(ExecutableIsIntact(Copy([&](std::string& b) { b = stamped, b[kLoaded - 1] ^= 0x01; })));
    EXPECT_TRUE(ExecutableIsIntact(Copy([&](std::string& b) { b = stamped, b[kLoaded] ^= 0x01; })));
    EXPECT_TRUE(
        ExecutableIsIntact(Copy([&](std::string& b) { b = stamped, b[offsetof(Elf64_Ehdr, e_shoff)] ^= 0x01; })));
}

// The loaded bytes are read 64 KiB at a time: a marker or a field across two
// of those reads is found, zeroed and checked as anywhere else.
TEST_F(SelfCheckTest, StampAcrossTheReadsOfALargeSegment) {
    constexpr std::size_t kRead = 64 * 1024;
    constexpr std::size_t kLarge = 3 * kRead + 100;
    for (const std::size_t markerAt :
         {kRead - 24, kRead - 16, kRead - 15, kRead - 20, kRead - 1, kRead, 2 * kRead - 8, kLarge - 24}) {
        const std::string program = SmallProgram(kLarge + 4096, kLarge, markerAt);
        const fs::path copy = Copy([&](std::string& b) { b = program; });
        ASSERT_EQ(StampExecutable(copy.string()), "") << markerAt;
        const std::string stamped = ReadBytes(copy);
        ExpectStampByTheRule(program, stamped, kLarge, markerAt);
        EXPECT_TRUE(ExecutableIsIntact(copy)) << markerAt;
        for (const std::size_t flipped : {kRead - 1, kRead, kLarge - 1}) {
            if (flipped >= markerAt && flipped < markerAt + kMarker.size() + kFieldBytes) continue;
            EXPECT_FALSE(ExecutableIsIntact(Copy([&](std::string& b) { b = stamped, b[flipped] ^= 0x01; })))
                << markerAt << " " << flipped;
        }
    }
    const auto stampOf = [this](std::size_t markerAt, std::size_t secondAt) {
        std::string program = SmallProgram(kLarge + 4096, kLarge, markerAt);
        if (secondAt > 0) program.replace(secondAt, kMarker.size(), kMarker);
        return StampExecutable(Copy([&](std::string& b) { b = program; }).string());
    };
    EXPECT_EQ(stampOf(1000, kRead - 15), "stamp marker found more than once");
    EXPECT_EQ(stampOf(kLarge - 20, 0), "stamp field cut off at the end of its segment");
}

TEST_F(SelfCheckTest, StampNeedsOneMarkerInTheLoadedBytes) {
    const auto stampOf = [this](const std::function<void(std::string&)>& alter) {
        return StampExecutable(Copy([&](std::string& b) {
                                   b = SmallProgram();
                                   alter(b);
                               }).string());
    };
    EXPECT_EQ(stampOf([](std::string& b) { b.replace(1500, kMarker.size(), kMarker); }),
              "stamp marker found more than once");
    // A copy outside what is loaded (a symbol table, say) does not count.
    EXPECT_EQ(stampOf([](std::string& b) { b.replace(3000, kMarker.size(), kMarker); }), "");
    EXPECT_EQ(stampOf([](std::string& b) { b.replace(kMarkerAt, kMarker.size(), kMarker.size(), 'x'); }),
              "stamp marker not found in the loaded segments");
    EXPECT_EQ(stampOf([](std::string& b) { b[0] = 'X'; }), "not a 64-bit little-endian ELF program");
}

TEST_F(SelfCheckTest, FileThatCannotBeReadIsNotIntact) {
    EXPECT_FALSE(ExecutableIsIntact((dir / "missing").string()));
    EXPECT_FALSE(ExecutableIsIntact(dir.string()));  // opens, but every read fails
    EXPECT_FALSE(ExecutableIsIntact(Copy([](std::string& b) { b.clear(); })));
}

}  // namespace

// The stamp's CRC-32 is zlib's, whatever the length, the alignment and the
// CRC of the bytes before, by every path the processor has (a carry-less
// path takes the bulk of each long buffer, the plain rule the rest): every length up
// to past two of the wide path's blocks at every alignment of its 32-byte
// loads, then long ones.
TEST(StampCrc, IsZlibsCrc32) {
    std::string bytes(70000, '\0');
    std::uint32_t seed = 12345;
    for (char& byte : bytes) byte = static_cast<char>((seed = seed * 1103515245 + 12345) >> 23);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::vector<std::size_t> sizes;
    for (std::size_t size = 0; size <= 300; ++size) sizes.push_back(size);
    for (const std::size_t size : {1000, 4096, 65536, 69000}) sizes.push_back(size);
    for (int path = 0; path <= static_cast<int>(FastestCrcPath()); ++path)
        for (const std::size_t size : sizes)
            for (std::size_t offset = 0; offset < (size <= 300 ? 32 : 4); ++offset)
                for (const std::uint32_t before : {0u, 0xFFFFFFFFu, 0x12345678u}) {
                    const auto expected = static_cast<std::uint32_t>(crc32_z(before, data + offset, size));
                    ASSERT_EQ(Crc32By(static_cast<CrcPath>(path), before, data + offset, size), expected)
                        << path << " " << size << " " << offset << " " << before;
                }
    EXPECT_EQ(Crc32(0, data, bytes.size()), static_cast<std::uint32_t>(crc32_z(0, data, bytes.size())));
}

// Two CRCs joined are zlib's joined, for second runs of no bytes to past 4 GiB.
TEST(StampCrc, CombinedIsZlibsCombined) {
    for (const std::uint64_t second : {0ull, 1ull, 2ull, 7ull, 64ull, 1000ull, 646ull * 1024, 0x123456789ull})
        for (const std::uint32_t first : {0u, 0xFFFFFFFFu, 0x9E3779B9u})
            EXPECT_EQ(Crc32Combine(first, 0x12345678u, second),
                      static_cast<std::uint32_t>(crc32_combine64(first, 0x12345678u, static_cast<z_off64_t>(second))))
                << first << " " << second;
}

// The marker's places found sixteen at a time are those std::search finds:
// markers at every offset within sixteen bytes and at the ends, places with
// only the marker's first and last bytes, or all but one of its bytes, in
// buffers of every length up to the sixteens' reach and longer.
TEST(StampMarker, TheSixteensFindWhatTheSearchFinds) {
    std::string bytes(3000, '\0');
    std::uint32_t seed = 99;
    for (char& byte : bytes) byte = "Pl\x17x"[(seed = seed * 1103515245 + 12345) >> 30];
    for (std::size_t at = 0; at + kMarker.size() <= bytes.size(); at += 37 + at % 16) {
        std::string near = kMarker;
        if (at % 3 == 1) near[1 + at % 14] ^= 0x20;                         // all but one byte
        if (at % 3 == 2) near.replace(1, 14, 14, static_cast<char>(0x17));  // the first and last alone
        bytes.replace(at, near.size(), near);
    }
    bytes.replace(bytes.size() - kMarker.size(), kMarker.size(), kMarker);
    for (std::size_t size = 0; size <= bytes.size(); size += size < 80 ? 1 : 997) {
        // Of their own size, so that the sanitizers see a read past them.
        const std::vector<std::uint8_t> buffer(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        const std::uint8_t* data = buffer.data();
        for (std::size_t from = 0; from <= size; from += from < 40 ? 1 : 500) {
            const std::size_t expected =
                std::search(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                            bytes.begin() + static_cast<std::ptrdiff_t>(size), kMarker.begin(), kMarker.end()) -
                bytes.begin();
            ASSERT_EQ(FindStampMarker(data, size, from), expected) << size << " " << from;
        }
    }
    const auto* whole = reinterpret_cast<const std::uint8_t*>(bytes.data());
    EXPECT_EQ(FindStampMarker(whole, bytes.size(), bytes.size() - kMarker.size()), bytes.size() - kMarker.size());
}
