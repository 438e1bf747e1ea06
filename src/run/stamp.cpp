// The self-check's stamp: a marker in the program's initialised data followed
// by the CRC-32 of what the system loads and runs, computed with the CRC field
// held at zero, and the complement of that CRC. What is loaded is the ELF
// header (without the fields that place the section table), the program
// headers and the contents of every loadable segment; symbol tables and
// debugging sections lie outside them, so stripping leaves the stamp intact.
#include "run/stamp.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "text/simd.h"
#include "text/text.h"

// Where the build has the carry-less paths, the program computes every CRC
// itself and does not load zlib at start (a library more costs a start about
// 65 µs); the portable build takes zlib's.
#if !(PLACARDSMITH_SSE2 && defined(__x86_64__))
#include <zlib.h>
#endif

namespace {

constexpr std::size_t kMarkerBytes = 16;
constexpr std::size_t kFieldBytes = 8;  // CRC-32, then its complement, both little-endian
constexpr std::size_t kStampBytes = kMarkerBytes + kFieldBytes;
// A program file larger than this is not the program.
constexpr off_t kMaxProgramBytes = off_t{1} << 30;

// The stamp as the linker lays it down; StampExecutable looks for this
// marker in the file it stamps. Volatile so that the marker is only ever read
// from this array: a copy of it folded into the code would be a second marker
// in the file. The all-zero field of a build that was never stamped fails the
// check, because its complement half does not match.
[[gnu::used]] volatile std::uint8_t stamp[kStampBytes] = {
    'P', 'l', 'a', 'c', 'a', 'r', 'd', 's', 'm', 'i', 't', 'h', 0xC3, 0x5A, 0x9E, 0x17, 0, 0, 0, 0, 0, 0, 0, 0};

using Marker = std::array<std::uint8_t, kMarkerBytes>;
using Field = std::array<std::uint8_t, kFieldBytes>;

Marker StampMarker() {
    Marker marker;
    for (std::size_t i = 0; i < kMarkerBytes; ++i) marker[i] = stamp[i];
    return marker;
}

// A range of the file: [offset, offset + size).
struct Range {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t End() const { return offset + size; }
};

// Where two ranges meet; empty (size 0) when they do not.
Range Overlap(Range a, Range b) {
    const std::uint64_t begin = std::max(a.offset, b.offset);
    const std::uint64_t end = std::min(a.End(), b.End());
    return begin < end ? Range{begin, end - begin} : Range{begin, 0};
}

// A range of the file and its bytes.
struct Piece {
    Range range;
    std::unique_ptr<std::uint8_t[]> bytes;
};

// Reads range of fd into bytes, which hold at least range.size; 0, or the
// error number. A file that ends early changed while it was read: that is an
// input/output error too.
int ReadRange(int fd, Range range, std::uint8_t* bytes) {
    std::uint64_t done = 0;
    while (done < range.size) {
        const ssize_t got = pread(fd, bytes + done, range.size - done, static_cast<off_t>(range.offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return EIO;
        done += static_cast<std::uint64_t>(got);
    }
    return 0;
}

// Reads range of fd into a buffer of its own, which is not zero-filled first
// (the read fills it all); 0, or the error number.
int ReadPiece(int fd, Range range, Piece& piece) {
    piece.range = range;
    piece.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(range.size);
    return ReadRange(fd, range, piece.bytes.get());
}

// The loadable segments and the rest of the file are read a buffer's worth
// at a time, through one buffer: the program's peak memory stays that of a
// run, and no page is made for bytes read only once.
constexpr std::size_t kChunkBytes = 64 * 1024;
struct ChunkBuffer {
    std::unique_ptr<std::uint8_t[]> bytes = std::make_unique_for_overwrite<std::uint8_t[]>(kChunkBytes);
};

// Reads range of fd a chunk at a time, each chunk after the first starting
// overlap bytes before the last one ended, and hands each to take with its
// range; 0, or the error number of the read that failed.
int ForEachChunk(int fd, Range range, std::uint64_t overlap, ChunkBuffer& buffer,
                 const std::function<void(Range, std::uint8_t*)>& take) {
    for (std::uint64_t at = range.offset;;) {
        const Range chunk{at, std::min<std::uint64_t>(kChunkBytes, range.End() - at)};
        if (const int error = ReadRange(fd, chunk, buffer.bytes.get()); error != 0) return error;
        take(chunk, buffer.bytes.get());
        if (chunk.End() == range.End()) return 0;
        at = chunk.End() - overlap;
    }
}

// The file offsets at which the stamp's marker starts inside range, each
// handed to found; 0, or the error number of a failed read. A chunk after the
// first repeats the last marker's length less one of the chunk before it, so
// that a marker across two chunks is found once.
int SearchMarker(int fd, Range range, ChunkBuffer& buffer, const std::function<void(std::uint64_t)>& found) {
    return ForEachChunk(fd, range, kMarkerBytes - 1, buffer, [&](Range chunk, std::uint8_t* bytes) {
        const auto size = static_cast<std::size_t>(chunk.size);
        for (std::size_t at = FindStampMarker(bytes, size, 0); at < size; at = FindStampMarker(bytes, size, at + 1))
            found(chunk.offset + at);
    });
}

// The size of the open file, at most kMaxProgramBytes; error is the errno.
struct FileSize {
    int error = 0;
    std::uint64_t bytes = 0;
};

FileSize SizeOf(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return {errno, 0};
    if (info.st_size > kMaxProgramBytes) return {EFBIG, 0};
    return {0, static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0))};
}

// What the stamp covers of a program file, found in it and nothing more:
// the ELF header and the program headers (read), the loadable segments (their
// ranges, read when they are searched and summed), in that order, and where
// the stamp's field lies. error is the errno of a failed read; problem why
// the file cannot carry a stamp.
struct Image {
    int fd = -1;
    int error = 0;
    const char* problem = nullptr;
    Piece header;
    Piece programHeaders;
    std::vector<Range> segments;
    std::uint64_t fieldOffset = 0;
    ChunkBuffer buffer;
};

template <typename Record>
Record RecordAt(const Piece& piece, std::uint64_t at) {
    Record record;
    std::memcpy(&record, piece.bytes.get() + at, sizeof record);
    return record;
}

bool Fits(std::uint64_t fileBytes, Range range) {
    return range.offset <= fileBytes && range.size <= fileBytes - range.offset;
}

// The loadable segments the program headers name, each checked to lie in the file.
std::vector<Range> LoadableSegments(const Image& image, std::uint16_t count, std::uint64_t fileBytes,
                                    const char*& problem) {
    std::vector<Range> segments;
    for (std::size_t i = 0; i < count; ++i) {
        const auto segment = RecordAt<Elf64_Phdr>(image.programHeaders, i * sizeof(Elf64_Phdr));
        if (segment.p_type != PT_LOAD) continue;
        if (!Fits(fileBytes, {segment.p_offset, segment.p_filesz})) {
            problem = "a loadable segment lies past the end of the file";
            return {};
        }
        segments.push_back({segment.p_offset, segment.p_filesz});
    }
    return segments;
}

Image Unstampable(const char* problem) {
    Image image;
    image.problem = problem;
    return image;
}

Image ReadImage(int fd) {
    Image image;
    image.fd = fd;
    const FileSize file = SizeOf(fd);
    image.error = file.error;
    if (image.error != 0) return image;
    constexpr const char* kNotElf = "not a 64-bit little-endian ELF program";
    constexpr Range kHeader{0, sizeof(Elf64_Ehdr)};
    if (!Fits(file.bytes, kHeader)) return Unstampable(kNotElf);
    if ((image.error = ReadPiece(fd, kHeader, image.header)) != 0) return image;
    const std::uint8_t* ident = image.header.bytes.get();
    if (std::memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_CLASS] != ELFCLASS64 || ident[EI_DATA] != ELFDATA2LSB)
        return Unstampable(kNotElf);
    const auto header = RecordAt<Elf64_Ehdr>(image.header, 0);
    const Range table{header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(Elf64_Phdr)};
    if (header.e_phentsize != sizeof(Elf64_Phdr) || !Fits(file.bytes, table))
        return Unstampable("program headers out of place");
    if ((image.error = ReadPiece(fd, table, image.programHeaders)) != 0) return image;
    image.segments = LoadableSegments(image, header.e_phnum, file.bytes, image.problem);
    return image;
}

// The CRC-32 of the covered bytes, in order, with the stamp field and the ELF
// header's section-table fields (which strip rewrites) read as zero: they are
// set to zero wherever a piece or a chunk holds them. The field's bytes as
// the file holds them are copied into stored on the way.
struct CoveredSum {
    int error = 0;
    std::uint32_t crc = 0;
    Field stored{};
};

// The covered bytes summed and the stamp's marker looked for in one read of
// the loadable segments, a chunk at a time: each chunk is looked through
// (with the end of the chunk before, so that a marker across two chunks is
// found, and found once), then summed, the field read as zero once its
// marker is found (the field follows it). The ELF header and the program
// headers come first in the sum; theirs is taken once the field is known
// and joined in front of the segments' (Crc32Combine). A marker found more
// than once, or none, or a field cut off at the end of its segment, leaves
// the image a problem. Measured 2027-01-03 on the program's 550 KiB
// loaded, a check at a time in one process: 0.23 ms against 0.25 when the
// program was read twice (a search, then the sum), both with std::search.
CoveredSum SumCovered(Image& image) {
    CoveredSum sum;
    Range field{0, 0};  // the stamp field, once its marker is found
    int markers = 0;
    const Range sectionTable[] = {{offsetof(Elf64_Ehdr, e_shoff), sizeof(Elf64_Off)},
                                  {offsetof(Elf64_Ehdr, e_shnum), sizeof(Elf64_Half)},
                                  {offsetof(Elf64_Ehdr, e_shstrndx), sizeof(Elf64_Half)}};
    const auto add = [&](Range range, std::uint8_t* bytes, std::uint32_t crc) {
        if (const Range held = Overlap(range, field); held.size > 0) {
            std::memcpy(sum.stored.data() + (held.offset - field.offset), bytes + (held.offset - range.offset),
                        held.size);
            std::memset(bytes + (held.offset - range.offset), 0, held.size);
        }
        for (const Range zero : sectionTable) {
            const Range cleared = Overlap(range, zero);
            if (cleared.size > 0) std::memset(bytes + (cleared.offset - range.offset), 0, cleared.size);
        }
        return Crc32(crc, bytes, range.size);
    };
    std::uint32_t segmentsCrc = 0;
    std::uint64_t segmentsBytes = 0;
    for (const Range segment : image.segments) {
        const auto found = [&](std::uint64_t at) {
            if (image.problem != nullptr) return;  // the first problem is the one told
            if (markers++ > 0) image.problem = "stamp marker found more than once";
            else if (segment.End() - at < kStampBytes) image.problem = "stamp field cut off at the end of its segment";
            else field = {at + kMarkerBytes, kFieldBytes};
        };
        // The last bytes of the chunk before, then the first of this one.
        std::array<std::uint8_t, 2 * (kMarkerBytes - 1)> seam{};
        std::size_t before = 0;
        sum.error = ForEachChunk(image.fd, segment, 0, image.buffer, [&](Range chunk, std::uint8_t* bytes) {
            const auto size = static_cast<std::size_t>(chunk.size);
            const std::size_t head = std::min(kMarkerBytes - 1, size);
            std::memcpy(seam.data() + before, bytes, head);
            for (std::size_t at = FindStampMarker(seam.data(), before + head, 0); at < before;
                 at = FindStampMarker(seam.data(), before + head, at + 1))
                found(chunk.offset - before + at);
            for (std::size_t at = FindStampMarker(bytes, size, 0); at < size; at = FindStampMarker(bytes, size, at + 1))
                found(chunk.offset + at);
            before = std::min(kMarkerBytes - 1, size);
            std::memcpy(seam.data(), bytes + size - before, before);
            segmentsCrc = add(chunk, bytes, segmentsCrc);
            segmentsBytes += chunk.size;
        });
        if (sum.error != 0) return sum;
    }
    if (markers == 0) image.problem = "stamp marker not found in the loaded segments";
    if (image.problem != nullptr) return sum;
    image.fieldOffset = field.offset;
    std::uint32_t crc = add(image.header.range, image.header.bytes.get(), 0);
    crc = add(image.programHeaders.range, image.programHeaders.bytes.get(), crc);
    sum.crc = Crc32Combine(crc, segmentsCrc, segmentsBytes);
    return sum;
}

// The field for a CRC: the CRC, then its complement, both little-endian.
Field FieldFor(std::uint32_t crc) {
    Field field{};
    for (std::size_t i = 0; i < 4; ++i) {
        field[i] = static_cast<std::uint8_t>(crc >> (8 * i));
        field[4 + i] = static_cast<std::uint8_t>(~crc >> (8 * i));
    }
    return field;
}

// Whether the stamp's marker is anywhere in the file; searched only once the
// file has been found altered.
struct MarkerSearch {
    int error = 0;
    bool found = false;
};

MarkerSearch FindMarkerInFile(int fd, ChunkBuffer& buffer) {
    const FileSize file = SizeOf(fd);
    if (file.error != 0) return {file.error, false};
    MarkerSearch search;
    search.error = SearchMarker(fd, {0, file.bytes}, buffer, [&search](std::uint64_t) { search.found = true; });
    return search;
}

std::string Failure(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

std::string StampOpenFile(int fd) {
    Image image = ReadImage(fd);
    if (image.error != 0) return Failure("read failed", image.error);
    if (image.problem != nullptr) return image.problem;
    const CoveredSum sum = SumCovered(image);
    if (sum.error != 0) return Failure("read failed", sum.error);
    if (image.problem != nullptr) return image.problem;
    const Field field = FieldFor(sum.crc);
    const auto offset = static_cast<off_t>(image.fieldOffset);
    if (lseek(fd, offset, SEEK_SET) != offset) return Failure("seek failed", errno);
    const int error = WriteAll(fd, std::string_view(reinterpret_cast<const char*>(field.data()), field.size()));
    return error == 0 ? std::string() : Failure("write failed", error);
}

}  // namespace

// The CRC by carry-less multiplication, which the processor is asked for at
// run time: on x86-64, where the build has the SSE2 paths.
#if PLACARDSMITH_SSE2 && defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>

namespace {

constexpr std::uint32_t kReflectedPolynomial = 0xEDB88320;  // gzip's, x^0 the highest bit

// The CRC register after each byte value, from zero: the table of the CRC a byte at a time.
constexpr std::array<std::uint32_t, 256> kCrcOfByte = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ kReflectedPolynomial : crc >> 1;
        table[byte] = crc;
    }
    return table;
}();

// The CRC-32 a byte at a time, by its table: the rule, zlib's crc32_z.
std::uint32_t BytewiseCrc(std::uint32_t crc, const std::uint8_t* bytes, std::size_t size) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = kCrcOfByte[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// a times b modulo the polynomial, both bit reflected as the CRC is.
std::uint32_t MultiplyModulo(std::uint32_t a, std::uint32_t b) {
    std::uint32_t product = 0;
    for (std::uint32_t power = 1u << 31; power != 0; power >>= 1) {
        if ((a & power) != 0) product ^= b;
        b = (b & 1) != 0 ? (b >> 1) ^ kReflectedPolynomial : b >> 1;
    }
    return product;
}

// The carry-less paths the processor has: multiplication of 64-bit halves
// with SSE4.1 (Folded), and with AVX2 the multiplication of both halves of a
// 256-bit register at once (WideFolded), which the system must save and
// restore (the OS's XSAVE enabled and the AVX state in its mask). Asked of the
// processor directly, rather than through the compiler's table of every
// feature, which is filled at start by a dozen such questions that a virtual
// machine answers slowly.
[[gnu::target("xsave")]] CrcPath ProcessorCrcPath() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_PCLMUL) == 0 || (ecx & bit_SSE4_1) == 0)
        return CrcPath::Plain;
    const bool saved = (ecx & bit_OSXSAVE) != 0 && (ecx & bit_AVX) != 0 && (_xgetbv(0) & 6) == 6;
    const bool wide = saved && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ebx & bit_AVX2) != 0 &&
                      (ecx & bit_VPCLMULQDQ) != 0;
    return wide ? CrcPath::WideFolded : CrcPath::Folded;
}

__m128i Load(const std::uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// The powers of x modulo the gzip polynomial by which a lane of 128 bits is
// moved forward 16 bytes (onto the next lane) and 64 bytes (four lanes),
// bit reflected as the CRC is.
__m128i ByOne() { return _mm_set_epi64x(0x0ccaa009e, 0x1751997d0); }

// A lane of 128 bits moved forward by the distance whose powers of x are in
// by, added to the lane there.
[[gnu::target("pclmul")]] __m128i Fold(__m128i lane, __m128i by, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(lane, by, 0x00), _mm_clmulepi64_si128(lane, by, 0x11)),
                         next);
}

// The lanes left after the bulk folded into one, then each further sixteen
// bytes up to size, then reduced to the CRC register's 32 bits (Barrett).
[[gnu::target("pclmul,sse4.1")]] std::uint32_t FinishFold(__m128i folded, const std::uint8_t* bytes, std::size_t at,
                                                          std::size_t size) {
    const __m128i byOne = ByOne();
    const __m128i toThirtyTwo = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i barrett = _mm_set_epi64x(0x1f7011641, 0x1db710641);  // mu, then the polynomial
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
    for (; at < size; at += 16) folded = Fold(folded, byOne, Load(bytes + at));
    folded = _mm_xor_si128(_mm_srli_si128(folded, 8), _mm_clmulepi64_si128(folded, byOne, 0x10));
    folded =
        _mm_xor_si128(_mm_srli_si128(folded, 4), _mm_clmulepi64_si128(_mm_and_si128(folded, low32), toThirtyTwo, 0x00));
    __m128i quotient = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(folded, low32), barrett, 0x10), low32);
    folded = _mm_xor_si128(folded, _mm_clmulepi64_si128(quotient, barrett, 0x00));
    return static_cast<std::uint32_t>(_mm_extract_epi32(folded, 1));
}

// The CRC register (not inverted) after the bytes, by carry-less
// multiplication: four 16-byte lanes folded forward 64 bytes at a time, then
// into one, then reduced to 32 bits. size is a multiple of 16 and at least
// 64. It must give zlib's CRC (StampCrc.IsZlibsCrc32). Gain, measured
// 2026-12-25: the self-check's sum of the program's 420 KiB in 0.38 million
// instructions against zlib's 1.6 million.
[[gnu::target("pclmul,sse4.1")]] std::uint32_t FoldedCrc(std::uint32_t crc, const std::uint8_t* bytes,
                                                         std::size_t size) {
    const __m128i byFour = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    __m128i lanes[4] = {_mm_xor_si128(Load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc))), Load(bytes + 16),
                        Load(bytes + 32), Load(bytes + 48)};
    std::size_t at = 64;
    for (; at + 64 <= size; at += 64)
        for (std::size_t lane = 0; lane < 4; ++lane)
            lanes[lane] = Fold(lanes[lane], byFour, Load(bytes + at + 16 * lane));
    const __m128i byOne = ByOne();
    return FinishFold(Fold(Fold(Fold(lanes[0], byOne, lanes[1]), byOne, lanes[2]), byOne, lanes[3]), bytes, at, size);
}

[[gnu::target("avx2")]] __m256i LoadWide(const std::uint8_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// FoldedCrc's fold, two lanes a register.
[[gnu::target("vpclmulqdq,avx2")]] __m256i FoldWide(__m256i lanes, __m256i by, __m256i next) {
    return _mm256_xor_si256(
        _mm256_xor_si256(_mm256_clmulepi64_epi128(lanes, by, 0x00), _mm256_clmulepi64_epi128(lanes, by, 0x11)), next);
}

// FoldedCrc with eight 16-byte lanes in four 256-bit registers, folded
// forward 128 bytes at a time, two lanes an instruction; size is a multiple
// of 16 and at least 128. Gain, measured 2027-01-03: the program's 646 KiB
// summed in 28.4 µs against FoldedCrc's 57.5, 0.49 the time.
[[gnu::target("vpclmulqdq,avx2,pclmul,sse4.1")]] std::uint32_t WideFoldedCrc(std::uint32_t crc,
                                                                             const std::uint8_t* bytes,
                                                                             std::size_t size) {
    const __m256i byEight = _mm256_set_epi64x(0x14a7fe880, 0x1e88ef372, 0x14a7fe880, 0x1e88ef372);
    __m256i lanes[4] = {
        _mm256_xor_si256(LoadWide(bytes), _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(crc)))),
        LoadWide(bytes + 32), LoadWide(bytes + 64), LoadWide(bytes + 96)};
    std::size_t at = 128;
    for (; at + 128 <= size; at += 128)
        for (std::size_t lane = 0; lane < 4; ++lane)
            lanes[lane] = FoldWide(lanes[lane], byEight, LoadWide(bytes + at + 32 * lane));
    const __m128i byOne = ByOne();
    __m128i folded = _mm256_castsi256_si128(lanes[0]);
    for (std::size_t lane = 0; lane < 4; ++lane) {
        if (lane > 0) folded = Fold(folded, byOne, _mm256_castsi256_si128(lanes[lane]));
        folded = Fold(folded, byOne, _mm256_extracti128_si256(lanes[lane], 1));
    }
    return FinishFold(folded, bytes, at, size);
}

}  // namespace
#endif

#if PLACARDSMITH_SSE2
namespace {

// The places among the sixteen from at whose first and last bytes are the
// marker's, one bit a place.
__m128i MarkerEnds(const std::uint8_t* at, __m128i first, __m128i last) {
    return _mm_and_si128(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), first),
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + kMarkerBytes - 1)), last));
}

}  // namespace
#endif

// The places whose first and last bytes are the marker's, 64 at a time and
// one test for all of them (the program's code holds a marker's first byte
// every few bytes, but both ends seldom), each then compared whole;
// std::search after them, the rule (StampMarker.TheSixteensFindWhatTheSearchFinds
// holds the two equal). Gain, measured as SumCovered's: the self-check in
// 0.13 ms against 0.23 with std::search alone, 0.56 the time (2027-01-03);
// the search of the program's 646 KiB in a new process 22 µs a time
// against 27 sixteen places at a time (2027-01-03).
std::size_t FindStampMarker(const std::uint8_t* bytes, std::size_t size, std::size_t from) {
    const Marker marker = StampMarker();
#if PLACARDSMITH_SSE2
    const __m128i first = _mm_set1_epi8(static_cast<char>(marker.front()));
    const __m128i last = _mm_set1_epi8(static_cast<char>(marker.back()));
    constexpr std::size_t kPlaces = 64;
    for (; from + kPlaces + kMarkerBytes - 1 <= size; from += kPlaces) {
        const __m128i ends[4] = {MarkerEnds(bytes + from, first, last), MarkerEnds(bytes + from + 16, first, last),
                                 MarkerEnds(bytes + from + 32, first, last),
                                 MarkerEnds(bytes + from + 48, first, last)};
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(ends[0], ends[1]), _mm_or_si128(ends[2], ends[3]))) == 0)
            continue;
        std::uint64_t places = 0;
        for (std::size_t i = 0; i < 4; ++i)
            places |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(ends[i]))) << (16 * i);
        for (; places != 0; places &= places - 1) {
            const std::size_t at = from + static_cast<std::size_t>(std::countr_zero(places));
            if (std::memcmp(bytes + at, marker.data(), kMarkerBytes) == 0) return at;
        }
    }
    for (; from + 2 * kMarkerBytes - 1 <= size; from += 16)
        for (auto places = static_cast<unsigned>(_mm_movemask_epi8(MarkerEnds(bytes + from, first, last))); places != 0;
             places &= places - 1) {
            const std::size_t at = from + static_cast<std::size_t>(std::countr_zero(places));
            if (std::memcmp(bytes + at, marker.data(), kMarkerBytes) == 0) return at;
        }
#endif
    return static_cast<std::size_t>(std::search(bytes + from, bytes + size, marker.begin(), marker.end()) - bytes);
}

CrcPath FastestCrcPath() {
#if PLACARDSMITH_SSE2 && defined(__x86_64__)
    static const CrcPath path = ProcessorCrcPath();
    return path;
#else
    return CrcPath::Plain;
#endif
}

std::uint32_t Crc32By(CrcPath path, std::uint32_t crc, const std::uint8_t* bytes, std::size_t size) {
#if PLACARDSMITH_SSE2 && defined(__x86_64__)
    const std::size_t bulk = size & ~std::size_t{15};
    if (path == CrcPath::WideFolded && bulk >= 128) crc = ~WideFoldedCrc(~crc, bytes, bulk);
    else if (path != CrcPath::Plain && bulk >= 64) crc = ~FoldedCrc(~crc, bytes, bulk);
    else return BytewiseCrc(crc, bytes, size);
    return BytewiseCrc(crc, bytes + bulk, size - bulk);
#else
    (void)path;
    return static_cast<std::uint32_t>(crc32_z(crc, bytes, size));
#endif
}

std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* bytes, std::size_t size) {
    return Crc32By(FastestCrcPath(), crc, bytes, size);
}

// The CRC of the first bytes times x to the power of the second's bits,
// added to the second's CRC (zlib's crc32_combine): x^(8n) by squaring x^8.
std::uint32_t Crc32Combine(std::uint32_t first, std::uint32_t second, std::uint64_t secondBytes) {
#if PLACARDSMITH_SSE2 && defined(__x86_64__)
    std::uint32_t shift = 1u << 31;  // x^0
    for (std::uint32_t power = 1u << 23; secondBytes != 0; secondBytes >>= 1, power = MultiplyModulo(power, power))
        if ((secondBytes & 1) != 0) shift = MultiplyModulo(power, shift);
    return MultiplyModulo(shift, first) ^ second;
#else
    return static_cast<std::uint32_t>(crc32_combine(first, second, static_cast<z_off_t>(secondBytes)));
#endif
}

StampCheck CheckStampOfFile(int fd) {
    Image image = ReadImage(fd);
    if (image.error != 0) return {image.error, false, false};
    if (image.problem == nullptr) {
        const CoveredSum sum = SumCovered(image);
        if (sum.error != 0) return {sum.error, false, false};
        if (image.problem == nullptr && sum.stored == FieldFor(sum.crc)) return {0, true, true};
    }
    const MarkerSearch search = FindMarkerInFile(fd, image.buffer);
    return {search.error, false, search.error == 0 && search.found};
}

bool ExecutableIsIntact(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const StampCheck check = CheckStampOfFile(fd);
    const bool closed = close(fd) == 0;
    return closed && check.error == 0 && check.intact;
}

std::string StampExecutable(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return Failure("open failed", errno);
    const std::string failed = StampOpenFile(fd);
    if (close(fd) != 0 && failed.empty()) return Failure("close failed", errno);
    return failed;
}
