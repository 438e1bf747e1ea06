// placardsmith-stamp FILE: writes the self-check stamp into the program file
// in place. The stamp is the marker below (the same as in
// src/run/self_check.cpp) followed by an 8-byte field: the CRC-32 of the whole
// file computed with the field held at zero, then the complement of that CRC,
// both little-endian. Stamping a stamped file again gives the same stamp.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

constexpr std::size_t kMarkerBytes = 16;
constexpr std::size_t kFieldBytes = 8;
constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr std::array<std::uint8_t, kMarkerBytes> kMarker = {
    'P', 'l', 'a', 'c', 'a', 'r', 'd', 's', 'm', 'i', 't', 'h', 0xC3, 0x5A, 0x9E, 0x17};

// What went wrong, for the one-line message; empty when nothing did.
struct Failure {
    std::string what;
    int error = 0;
};

Failure IoFailure(const char* operation) { return {operation, errno}; }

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

bool WriteAt(int fd, const std::uint8_t* bytes, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = pwrite(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// The offsets of every copy of the marker, found chunk by chunk with the last
// bytes of a chunk kept in front of the next.
Failure FindMarkers(int fd, std::vector<off_t>& offsets) {
    std::vector<std::uint8_t> window(kMarkerBytes - 1 + kChunkBytes);
    std::size_t kept = 0;
    off_t fileOffset = 0;
    for (;;) {
        const ssize_t got = ReadAt(fd, window.data() + kept, kChunkBytes, fileOffset);
        if (got < 0) return IoFailure("read failed");
        if (got == 0) return {};
        const std::size_t filled = kept + static_cast<std::size_t>(got);
        const auto end = window.begin() + static_cast<std::ptrdiff_t>(filled);
        const off_t windowOffset = fileOffset - static_cast<off_t>(kept);
        for (auto at = std::search(window.begin(), end, kMarker.begin(), kMarker.end()); at != end;
             at = std::search(at + 1, end, kMarker.begin(), kMarker.end()))
            offsets.push_back(windowOffset + (at - window.begin()));
        fileOffset += got;
        kept = std::min(kMarkerBytes - 1, filled);
        std::memmove(window.data(), window.data() + filled - kept, kept);
    }
}

Failure FileCrc(int fd, off_t fieldOffset, std::uint32_t& crc) {
    std::vector<std::uint8_t> chunk(kChunkBytes);
    uLong sum = crc32(0L, Z_NULL, 0);
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ReadAt(fd, chunk.data(), chunk.size(), offset);
        if (got < 0) return IoFailure("read failed");
        if (got == 0) break;
        const off_t from = std::max(offset, fieldOffset);
        const off_t to = std::min(offset + got, fieldOffset + static_cast<off_t>(kFieldBytes));
        for (off_t i = from; i < to; ++i) chunk[static_cast<std::size_t>(i - offset)] = 0;
        sum = crc32(sum, chunk.data(), static_cast<uInt>(got));
        offset += got;
    }
    crc = static_cast<std::uint32_t>(sum);
    return {};
}

std::array<std::uint8_t, kFieldBytes> Field(std::uint32_t crc) {
    std::array<std::uint8_t, kFieldBytes> field{};
    for (std::size_t i = 0; i < 4; ++i) {
        field[i] = static_cast<std::uint8_t>(crc >> (8 * i));
        field[4 + i] = static_cast<std::uint8_t>(~crc >> (8 * i));
    }
    return field;
}

Failure StampOpenFile(int fd) {
    std::vector<off_t> markers;
    if (Failure failed = FindMarkers(fd, markers); !failed.what.empty()) return failed;
    if (markers.empty()) return {"stamp marker not found", 0};
    if (markers.size() > 1) return {"stamp marker found more than once", 0};
    const off_t fieldOffset = markers.front() + static_cast<off_t>(kMarkerBytes);
    std::array<std::uint8_t, kFieldBytes> old{};
    const ssize_t got = ReadAt(fd, old.data(), old.size(), fieldOffset);
    if (got < 0) return IoFailure("read failed");
    if (got != static_cast<ssize_t>(old.size())) return {"stamp field cut off at the end", 0};
    std::uint32_t crc = 0;
    if (Failure failed = FileCrc(fd, fieldOffset, crc); !failed.what.empty()) return failed;
    const std::array<std::uint8_t, kFieldBytes> field = Field(crc);
    if (!WriteAt(fd, field.data(), field.size(), fieldOffset)) return IoFailure("write failed");
    return {};
}

Failure StampFile(const char* path) {
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return IoFailure("open failed");
    const Failure failed = StampOpenFile(fd);
    if (close(fd) != 0 && failed.what.empty()) return IoFailure("close failed");
    return failed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: placardsmith-stamp FILE\n");
        return 2;
    }
    const Failure failed = StampFile(argv[1]);
    if (failed.what.empty()) return 0;
    if (failed.error != 0)
        std::fprintf(stderr, "placardsmith-stamp: %s: %s: %s\n", argv[1], failed.what.c_str(),
                     std::strerror(failed.error));
    else
        std::fprintf(stderr, "placardsmith-stamp: %s: %s\n", argv[1], failed.what.c_str());
    return 1;
}
