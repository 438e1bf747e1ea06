// The self-check's stamp: a marker in the program's initialised data followed
// by the CRC-32 of what the system loads and runs, computed with the CRC field
// held at zero, and the complement of that CRC. What is loaded is the ELF
// header (without the fields that place the section table), the program
// headers and the contents of every loadable segment; symbol tables and
// debugging sections lie outside them, so stripping leaves the stamp intact.
#include "run/stamp.h"

#include <algorithm>
#include <array>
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
#include <zlib.h>

#include "text/text.h"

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
};

// A range of the file and its bytes.
struct Piece {
    Range range;
    std::unique_ptr<std::uint8_t[]> bytes;
};

// Reads range of fd into a buffer of its own, which is not zero-filled first
// (the read fills it all); 0, or the error number. A file that ends early
// changed while it was read: that is an input/output error too.
int ReadPiece(int fd, Range range, Piece& piece) {
    piece.range = range;
    piece.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(range.size);
    std::uint64_t done = 0;
    while (done < range.size) {
        const ssize_t got =
            pread(fd, piece.bytes.get() + done, range.size - done, static_cast<off_t>(range.offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return EIO;
        done += static_cast<std::uint64_t>(got);
    }
    return 0;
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

// What the stamp covers of a program file, read from it and nothing more:
// the ELF header, the program headers and the loadable segments, in that
// order, and where the stamp's field lies. error is the errno of a failed
// read; problem why the file cannot carry a stamp.
struct Image {
    int error = 0;
    const char* problem = nullptr;
    std::vector<Piece> covered;
    std::uint64_t fieldOffset = 0;
};

constexpr std::size_t kHeaderPiece = 0;
constexpr std::size_t kProgramHeadersPiece = 1;
constexpr std::size_t kFirstSegmentPiece = 2;

template <typename Record>
Record RecordAt(const Piece& piece, std::uint64_t at) {
    Record record;
    std::memcpy(&record, piece.bytes.get() + at, sizeof record);
    return record;
}

bool Fits(std::uint64_t fileBytes, Range range) {
    return range.offset <= fileBytes && range.size <= fileBytes - range.offset;
}

// The range read onto the end of the image; false (the error noted) when it failed.
bool Take(int fd, Range range, Image& image) {
    Piece piece;
    image.error = ReadPiece(fd, range, piece);
    if (image.error == 0) image.covered.push_back(std::move(piece));
    return image.error == 0;
}

// The marker's copies inside the loadable segments: the count, and the field
// offset after the first.
void FindMarker(Image& image) {
    const Marker marker = StampMarker();
    const std::boyer_moore_horspool_searcher searcher(marker.begin(), marker.end());
    int count = 0;
    for (std::size_t i = kFirstSegmentPiece; i < image.covered.size(); ++i) {
        const Piece& segment = image.covered[i];
        const std::uint8_t* begin = segment.bytes.get();
        const std::uint8_t* end = begin + segment.range.size;
        for (const std::uint8_t* at = std::search(begin, end, searcher); at != end;
             at = std::search(at + 1, end, searcher)) {
            if (count++ > 0) continue;
            if (end - at < static_cast<std::ptrdiff_t>(kStampBytes)) {
                image.problem = "stamp field cut off at the end of its segment";
                return;
            }
            image.fieldOffset = segment.range.offset + static_cast<std::uint64_t>(at - begin) + kMarkerBytes;
        }
    }
    if (count == 0) image.problem = "stamp marker not found in the loaded segments";
    if (count > 1) image.problem = "stamp marker found more than once";
}

// The loadable segments the program headers name, each checked to lie in the file.
std::vector<Range> LoadableSegments(const Image& image, std::uint16_t count, std::uint64_t fileBytes,
                                    const char*& problem) {
    std::vector<Range> segments;
    for (std::size_t i = 0; i < count; ++i) {
        const auto segment = RecordAt<Elf64_Phdr>(image.covered[kProgramHeadersPiece], i * sizeof(Elf64_Phdr));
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
    const FileSize file = SizeOf(fd);
    image.error = file.error;
    if (image.error != 0) return image;
    constexpr const char* kNotElf = "not a 64-bit little-endian ELF program";
    constexpr Range kHeader{0, sizeof(Elf64_Ehdr)};
    if (!Fits(file.bytes, kHeader)) return Unstampable(kNotElf);
    if (!Take(fd, kHeader, image)) return image;
    const std::uint8_t* ident = image.covered[kHeaderPiece].bytes.get();
    if (std::memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_CLASS] != ELFCLASS64 || ident[EI_DATA] != ELFDATA2LSB)
        return Unstampable(kNotElf);
    const auto header = RecordAt<Elf64_Ehdr>(image.covered[kHeaderPiece], 0);
    const Range table{header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(Elf64_Phdr)};
    if (header.e_phentsize != sizeof(Elf64_Phdr) || !Fits(file.bytes, table))
        return Unstampable("program headers out of place");
    if (!Take(fd, table, image)) return image;
    for (const Range segment : LoadableSegments(image, header.e_phnum, file.bytes, image.problem))
        if (!Take(fd, segment, image)) return image;
    if (image.problem == nullptr) FindMarker(image);
    return image;
}

// The range of the file in piece set to zero, where they meet.
void ZeroIn(Piece& piece, Range range) {
    const std::uint64_t begin = std::max(piece.range.offset, range.offset);
    const std::uint64_t end = std::min(piece.range.offset + piece.range.size, range.offset + range.size);
    if (begin < end) std::memset(piece.bytes.get() + (begin - piece.range.offset), 0, end - begin);
}

// The field's bytes as the file holds them.
Field StoredField(const Image& image) {
    for (std::size_t i = kFirstSegmentPiece; i < image.covered.size(); ++i) {
        const Piece& segment = image.covered[i];
        if (image.fieldOffset < segment.range.offset ||
            image.fieldOffset + kFieldBytes > segment.range.offset + segment.range.size)
            continue;
        Field field;
        std::memcpy(field.data(), segment.bytes.get() + (image.fieldOffset - segment.range.offset), kFieldBytes);
        return field;
    }
    return {};
}

// The CRC-32 of the covered pieces, in order, with the stamp field and the
// ELF header's section-table fields (which strip rewrites) read as zero:
// they are set to zero wherever a piece holds them.
std::uint32_t CoveredCrc(Image& image) {
    const Range zeroed[] = {{image.fieldOffset, kFieldBytes},
                            {offsetof(Elf64_Ehdr, e_shoff), sizeof(Elf64_Off)},
                            {offsetof(Elf64_Ehdr, e_shnum), sizeof(Elf64_Half)},
                            {offsetof(Elf64_Ehdr, e_shstrndx), sizeof(Elf64_Half)}};
    uLong crc = crc32(0L, Z_NULL, 0);
    for (Piece& piece : image.covered) {
        for (const Range range : zeroed) ZeroIn(piece, range);
        crc = crc32_z(crc, piece.bytes.get(), piece.range.size);
    }
    return static_cast<std::uint32_t>(crc);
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

// Whether the stamp's marker is anywhere in the file; read whole, so only
// once the file has been found altered.
struct MarkerSearch {
    int error = 0;
    bool found = false;
};

MarkerSearch FindMarkerInFile(int fd) {
    const FileSize file = SizeOf(fd);
    if (file.error != 0) return {file.error, false};
    Piece whole;
    if (const int error = ReadPiece(fd, {0, file.bytes}, whole); error != 0) return {error, false};
    const Marker marker = StampMarker();
    const std::uint8_t* begin = whole.bytes.get();
    const std::uint8_t* end = begin + file.bytes;
    return {0, std::search(begin, end, std::boyer_moore_horspool_searcher(marker.begin(), marker.end())) != end};
}

std::string Failure(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

std::string StampOpenFile(int fd) {
    Image image = ReadImage(fd);
    if (image.error != 0) return Failure("read failed", image.error);
    if (image.problem != nullptr) return image.problem;
    const Field field = FieldFor(CoveredCrc(image));
    const auto offset = static_cast<off_t>(image.fieldOffset);
    if (lseek(fd, offset, SEEK_SET) != offset) return Failure("seek failed", errno);
    const int error = WriteAll(fd, std::string_view(reinterpret_cast<const char*>(field.data()), field.size()));
    return error == 0 ? std::string() : Failure("write failed", error);
}

}  // namespace

StampCheck CheckStampOfFile(int fd) {
    Image image = ReadImage(fd);
    if (image.error != 0) return {image.error, false, false};
    if (image.problem == nullptr) {
        const Field stored = StoredField(image);  // before CoveredCrc sets it to zero
        if (stored == FieldFor(CoveredCrc(image))) return {0, true, true};
    }
    const MarkerSearch search = FindMarkerInFile(fd);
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
