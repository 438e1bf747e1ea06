// The self-check's stamp, apart from the run so that the stamping tool needs
// nothing else: placardsmith-stamp writes it into the program after every
// link and checks the installed copy, and the program checks it over its own
// file at start. It covers what the system loads, so stripping keeps it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The outcome of checking an open file; error is set when it could not be
// read. markerFound: the stamp's marker is somewhere in the file, so that it
// is (a copy of) this program and not some other file.
struct StampCheck {
    int error = 0;
    bool intact = false;
    bool markerFound = false;
};

StampCheck CheckStampOfFile(int fd);
// Whether the executable file at path carries a stamp that matches its contents.
bool ExecutableIsIntact(const std::string& path);
// Writes the stamp into the executable file at path, in place (stamping a
// stamped file again gives the same stamp); empty when it succeeded,
// otherwise what failed.
std::string StampExecutable(const std::string& path);
// The first place at or after from where the stamp's marker starts in
// bytes; size when there is none.
std::size_t FindStampMarker(const std::uint8_t* bytes, std::size_t size, std::size_t from);
// The CRC-32 that the stamp holds, as zlib's crc32_z computes it (the same
// value, crc being the CRC of the bytes before), by carry-less
// multiplication where the processor has it.
std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* bytes, std::size_t size);
// The ways of computing it, each of a processor that has the one before:
// the plain rule (zlib's crc32_z in the portable build, a byte at a time by
// its table in the others, which do not load zlib); the bulk of the bytes by
// carry-less multiplication, 128 bits at a time; and 256 bits at a time
// (AVX2 and VPCLMULQDQ). Crc32 takes the fastest the processor has; Crc32By
// the one given, for the tests to hold every path the processor has to zlib's.
enum class CrcPath { Plain, Folded, WideFolded };
CrcPath FastestCrcPath();
std::uint32_t Crc32By(CrcPath path, std::uint32_t crc, const std::uint8_t* bytes, std::size_t size);
// The CRC of two runs of bytes one after the other, from the CRC of each and
// the second's length: zlib's crc32_combine.
std::uint32_t Crc32Combine(std::uint32_t first, std::uint32_t second, std::uint64_t secondBytes);
