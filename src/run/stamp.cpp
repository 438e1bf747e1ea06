// The self-check's stamp: a marker followed by the CRC-32 of the whole file
// (computed with the CRC field held at zero) and the complement of that CRC.
#include "run/stamp.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
constexpr std::size_t kChunkBytes = 64 * 1024;

// The stamp as the linker lays it down; StampExecutable looks for this
// marker in the file it stamps. Volatile so that the marker is only ever read
// from this array: a copy of it folded into the code would be a second marker
// in the file. The all-zero field of a build that was never stamped fails the
// check, because its complement half does not match.
[[gnu::used]] volatile std::uint8_t stamp[kStampBytes] = {
    'P', 'l', 'a', 'c', 'a', 'r', 'd', 's', 'm', 'i', 't', 'h', 0xC3, 0x5A, 0x9E, 0x17,
    0,   0,   0,   0,   0,   0,   0,   0};

using Marker = std::array<std::uint8_t, kMarkerBytes>;

Marker StampMarker() {
    Marker marker;
    for (std::size_t i = 0; i < kMarkerBytes; ++i) marker[i] = stamp[i];
    return marker;
}

// Where the marker stands in the file: the offset of its first copy and how
// many copies there are.
struct MarkerSearch {
    int error = 0;
    off_t offset = -1;
    int count = 0;
};

// Reads up to size bytes at offset, retrying short reads and interruptions;
// returns the count read (less only at the end of the file), or -1 with errno.
ssize_t ReadAt(int fd, std::uint8_t* bytes, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = pread(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// Scans the file in chunks, keeping the last bytes of each chunk in front of
// the next so that a marker across a chunk boundary is found too.
MarkerSearch FindMarker(int fd, const Marker& marker) {
    MarkerSearch search;
    std::vector<std::uint8_t> window(kMarkerBytes - 1 + kChunkBytes);
    std::size_t kept = 0;
    off_t fileOffset = 0;
    for (;;) {
        const ssize_t got = ReadAt(fd, window.data() + kept, kChunkBytes, fileOffset);
        if (got < 0) {
            search.error = errno;
            return search;
        }
        if (got == 0) return search;
        const std::size_t filled = kept + static_cast<std::size_t>(got);
        const auto end = window.begin() + static_cast<std::ptrdiff_t>(filled);
        const off_t windowOffset = fileOffset - static_cast<off_t>(kept);
        for (auto at = std::search(window.begin(), end, marker.begin(), marker.end()); at != end;
             at = std::search(at + 1, end, marker.begin(), marker.end())) {
            if (search.count++ == 0) search.offset = windowOffset + (at - window.begin());
        }
        fileOffset += got;
        kept = std::min(kMarkerBytes - 1, filled);
        std::memmove(window.data(), window.data() + filled - kept, kept);
    }
}

// The CRC-32 of the whole file with the field bytes read as zero.
struct FileCrc {
    int error = 0;
    std::uint32_t crc = 0;
};

FileCrc CrcWithFieldHeld(int fd, off_t fieldOffset) {
    std::vector<std::uint8_t> chunk(kChunkBytes);
    uLong crc = crc32(0L, Z_NULL, 0);
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ReadAt(fd, chunk.data(), chunk.size(), offset);
        if (got < 0) return {errno, 0};
        if (got == 0) return {0, static_cast<std::uint32_t>(crc)};
        const off_t from = std::max(offset, fieldOffset);
        const off_t to = std::min(offset + got, fieldOffset + static_cast<off_t>(kFieldBytes));
        for (off_t i = from; i < to; ++i) chunk[static_cast<std::size_t>(i - offset)] = 0;
        crc = crc32(crc, chunk.data(), static_cast<uInt>(got));
        offset += got;
    }
}

// The bytes written at offset; 0 or the error number.
int WriteAt(int fd, const std::uint8_t* bytes, std::size_t size, off_t offset) {
    if (lseek(fd, offset, SEEK_SET) != offset) return errno;
    return WriteAll(fd, std::string_view(reinterpret_cast<const char*>(bytes), size));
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

std::string Failure(const char* what, int error) {
    return error == 0 ? std::string(what) : std::string(what) + ": " + std::strerror(error);
}

std::string StampOpenFile(int fd) {
    const MarkerSearch search = FindMarker(fd, StampMarker());
    if (search.error != 0) return Failure("read failed", search.error);
    if (search.count == 0) return "stamp marker not found";
    if (search.count > 1) return "stamp marker found more than once";
    const off_t fieldOffset = search.offset + static_cast<off_t>(kMarkerBytes);
    std::array<std::uint8_t, kFieldBytes> old{};
    const ssize_t got = ReadAt(fd, old.data(), old.size(), fieldOffset);
    if (got < 0) return Failure("read failed", errno);
    if (got != static_cast<ssize_t>(old.size())) return "stamp field cut off at the end";
    const FileCrc sum = CrcWithFieldHeld(fd, fieldOffset);
    if (sum.error != 0) return Failure("read failed", sum.error);
    const std::array<std::uint8_t, kFieldBytes> field = FieldFor(sum.crc);
    if (const int error = WriteAt(fd, field.data(), field.size(), fieldOffset); error != 0)
        return Failure("write failed", error);
    return {};
}

std::uint32_t LittleEndian32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

StampCheck CheckStampOfFile(int fd) {
    StampCheck check;
    const MarkerSearch search = FindMarker(fd, StampMarker());
    if (search.error != 0) return {search.error, false};
    if (search.count != 1) return check;
    const off_t fieldOffset = search.offset + static_cast<off_t>(kMarkerBytes);
    std::array<std::uint8_t, kFieldBytes> field{};
    const ssize_t got = ReadAt(fd, field.data(), field.size(), fieldOffset);
    if (got < 0) return {errno, false};
    if (got != static_cast<ssize_t>(field.size())) return check;
    const FileCrc sum = CrcWithFieldHeld(fd, fieldOffset);
    if (sum.error != 0) return {sum.error, false};
    check.intact =
        LittleEndian32(field.data()) == sum.crc && LittleEndian32(field.data() + 4) == ~sum.crc;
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
