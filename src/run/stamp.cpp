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
using Bytes = std::vector<std::uint8_t>;

Marker StampMarker() {
    Marker marker;
    for (std::size_t i = 0; i < kMarkerBytes; ++i) marker[i] = stamp[i];
    return marker;
}

// The whole file; error is the errno of a failed read.
struct FileBytes {
    int error = 0;
    Bytes bytes;
};

FileBytes ReadWhole(int fd) {
    FileBytes file;
    struct stat info {};
    if (fstat(fd, &info) != 0) return {errno, {}};
    if (info.st_size > kMaxProgramBytes) return {EFBIG, {}};
    file.bytes.resize(static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)));
    std::size_t done = 0;
    while (done < file.bytes.size()) {
        const ssize_t got = pread(fd, file.bytes.data() + done, file.bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return {errno, {}};
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    file.bytes.resize(done);
    return file;
}

// A range of the file: [offset, offset + size).
struct Range {
    std::size_t offset = 0;
    std::size_t size = 0;
};

// Where the stamp covers a program file, and where its field lies.
struct Layout {
    const char* problem = nullptr;  // why the file cannot carry a stamp
    std::vector<Range> covered;     // the ELF header, the program headers, the loadable segments
    std::size_t fieldOffset = 0;
};

template <typename Record>
Record RecordAt(const Bytes& bytes, std::size_t offset) {
    Record record;
    std::memcpy(&record, bytes.data() + offset, sizeof record);
    return record;
}

bool Fits(const Bytes& bytes, std::uint64_t offset, std::uint64_t size) {
    return offset <= bytes.size() && size <= bytes.size() - offset;
}

// The marker's copies inside the loadable segments: the count, and the field
// offset after the first.
void FindMarker(const Bytes& bytes, const std::vector<Range>& segments, Layout& layout) {
    const Marker marker = StampMarker();
    int count = 0;
    for (const Range& segment : segments) {
        const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(segment.offset);
        const auto end = begin + static_cast<std::ptrdiff_t>(segment.size);
        for (auto at = std::search(begin, end, marker.begin(), marker.end()); at != end;
             at = std::search(at + 1, end, marker.begin(), marker.end())) {
            if (count++ > 0) continue;
            if (end - at < static_cast<std::ptrdiff_t>(kStampBytes)) {
                layout.problem = "stamp field cut off at the end of its segment";
                return;
            }
            layout.fieldOffset = static_cast<std::size_t>(at - bytes.begin()) + kMarkerBytes;
        }
    }
    if (count == 0) layout.problem = "stamp marker not found in the loaded segments";
    if (count > 1) layout.problem = "stamp marker found more than once";
}

Layout LayoutOf(const Bytes& bytes) {
    Layout layout;
    if (!Fits(bytes, 0, sizeof(Elf64_Ehdr)) || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0 ||
        bytes[EI_CLASS] != ELFCLASS64 || bytes[EI_DATA] != ELFDATA2LSB) {
        layout.problem = "not a 64-bit little-endian ELF program";
        return layout;
    }
    const auto header = RecordAt<Elf64_Ehdr>(bytes, 0);
    const std::uint64_t tableBytes = std::uint64_t{header.e_phnum} * sizeof(Elf64_Phdr);
    if (header.e_phentsize != sizeof(Elf64_Phdr) || !Fits(bytes, header.e_phoff, tableBytes)) {
        layout.problem = "program headers out of place";
        return layout;
    }
    layout.covered.push_back({0, sizeof(Elf64_Ehdr)});
    layout.covered.push_back({static_cast<std::size_t>(header.e_phoff), static_cast<std::size_t>(tableBytes)});
    std::vector<Range> segments;
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        const auto segment = RecordAt<Elf64_Phdr>(bytes, header.e_phoff + i * sizeof(Elf64_Phdr));
        if (segment.p_type != PT_LOAD) continue;
        if (!Fits(bytes, segment.p_offset, segment.p_filesz)) {
            layout.problem = "a loadable segment lies past the end of the file";
            return layout;
        }
        segments.push_back({static_cast<std::size_t>(segment.p_offset), static_cast<std::size_t>(segment.p_filesz)});
    }
    layout.covered.insert(layout.covered.end(), segments.begin(), segments.end());
    FindMarker(bytes, segments, layout);
    return layout;
}

// The CRC-32 of the covered ranges, in order, with the stamp field and the
// ELF header's section-table fields (which strip rewrites) read as zero.
std::uint32_t CoveredCrc(Bytes bytes, const Layout& layout) {
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(layout.fieldOffset), kFieldBytes, 0);
    const auto zero = [&bytes](std::size_t offset, std::size_t size) {
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), size, 0);
    };
    zero(offsetof(Elf64_Ehdr, e_shoff), sizeof(Elf64_Off));
    zero(offsetof(Elf64_Ehdr, e_shnum), sizeof(Elf64_Half));
    zero(offsetof(Elf64_Ehdr, e_shstrndx), sizeof(Elf64_Half));
    uLong crc = crc32(0L, Z_NULL, 0);
    for (const Range& range : layout.covered) crc = crc32_z(crc, bytes.data() + range.offset, range.size);
    return static_cast<std::uint32_t>(crc);
}

// The field for a CRC: the CRC, then its complement, both little-endian.
std::array<std::uint8_t, kFieldBytes> FieldFor(std::uint32_t crc) {
    std::array<std::uint8_t, kFieldBytes> field{};
    for (std::size_t i = 0; i < 4; ++i) {
        field[i] = static_cast<std::uint8_t>(crc >> (8 * i));
        field[4 + i] = static_cast<std::uint8_t>(~crc >> (8 * i));
    }
    return field;
}

bool CarriesMarker(const Bytes& bytes) {
    const Marker marker = StampMarker();
    return std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end()) != bytes.end();
}

std::string Failure(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

std::string StampOpenFile(int fd) {
    const FileBytes file = ReadWhole(fd);
    if (file.error != 0) return Failure("read failed", file.error);
    const Layout layout = LayoutOf(file.bytes);
    if (layout.problem != nullptr) return layout.problem;
    const std::array<std::uint8_t, kFieldBytes> field = FieldFor(CoveredCrc(file.bytes, layout));
    const auto offset = static_cast<off_t>(layout.fieldOffset);
    if (lseek(fd, offset, SEEK_SET) != offset) return Failure("seek failed", errno);
    const int error = WriteAll(fd, std::string_view(reinterpret_cast<const char*>(field.data()), field.size()));
    return error == 0 ? std::string() : Failure("write failed", error);
}

}  // namespace

StampCheck CheckStampOfFile(int fd) {
    const FileBytes file = ReadWhole(fd);
    if (file.error != 0) return {file.error, false, false};
    StampCheck check;
    check.markerFound = CarriesMarker(file.bytes);
    const Layout layout = LayoutOf(file.bytes);
    if (layout.problem != nullptr) return check;
    const auto* field = file.bytes.data() + layout.fieldOffset;
    check.intact = std::equal(field, field + kFieldBytes, FieldFor(CoveredCrc(file.bytes, layout)).begin());
    return check;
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
