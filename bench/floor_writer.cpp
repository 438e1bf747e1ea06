// floor-writer [--write-back] FILE BYTES [FILE BYTES ...]: writes BYTES bytes
// into a new file beside each FILE in 64 KiB blocks, the last one short, and
// renames it over FILE, as the program publishes its bulletin files, with no
// fsync. The least a run that writes those files can cost on this machine.
// With --write-back, the writing to the disk of each 2 MiB written is started
// (sync_file_range, not waited for), as the program starts it.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;
constexpr unsigned long long kWriteBackStep = 2 * 1024 * 1024;

bool WriteBlocks(int fd, unsigned long long bytes, const std::vector<char>& block, bool writeBack) {
    unsigned long long written = 0;
    unsigned long long writtenBack = 0;
    while (bytes > 0) {
        const std::size_t size = bytes < kBlockSize ? static_cast<std::size_t>(bytes) : kBlockSize;
        std::size_t done = 0;
        while (done < size) {
            const ssize_t wrote = write(fd, block.data() + done, size - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) return false;
            done += static_cast<std::size_t>(wrote);
        }
        bytes -= size;
        written += size;
        if (writeBack && written - writtenBack >= kWriteBackStep) {
            if (sync_file_range(fd, static_cast<off_t>(writtenBack), 0, SYNC_FILE_RANGE_WRITE) != 0) return false;
            writtenBack = written;
        }
    }
    return !writeBack || sync_file_range(fd, static_cast<off_t>(writtenBack), 0, SYNC_FILE_RANGE_WRITE) == 0;
}

bool WriteFile(const std::string& name, unsigned long long bytes, const std::vector<char>& block, bool writeBack) {
    const std::string fresh = name + ".floor-new";
    const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = WriteBlocks(fd, bytes, block, writeBack);
    return close(fd) == 0 && written && rename(fresh.c_str(), name.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool writeBack = argc > 1 && std::string_view(argv[1]) == "--write-back";
    const int first = writeBack ? 2 : 1;
    if (argc - first < 2 || (argc - first) % 2 != 0) {
        std::fputs("usage: floor-writer [--write-back] FILE BYTES [FILE BYTES ...]\n", stderr);
        return 2;
    }
    const std::vector<char> block(kBlockSize, ' ');
    for (int arg = first; arg + 1 < argc; arg += 2) {
        if (!WriteFile(argv[arg], std::strtoull(argv[arg + 1], nullptr, 10), block, writeBack)) {
            std::fprintf(stderr, "floor-writer: %s: %s\n", argv[arg], std::strerror(errno));
            return 1;
        }
    }
    return 0;
}
