// floor-writer FILE BYTES [FILE BYTES ...]: writes BYTES bytes into a new file
// beside each FILE in 64 KiB blocks, the last one short, and renames it over
// FILE, as the program publishes its bulletin files, with no fsync. The least a
// run that writes those files can cost on this machine.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

bool WriteBlocks(int fd, unsigned long long bytes, const std::vector<char>& block) {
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
    }
    return true;
}

bool WriteFile(const std::string& name, unsigned long long bytes, const std::vector<char>& block) {
    const std::string fresh = name + ".floor-new";
    const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = WriteBlocks(fd, bytes, block);
    return close(fd) == 0 && written && rename(fresh.c_str(), name.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::fputs("usage: floor-writer FILE BYTES [FILE BYTES ...]\n", stderr);
        return 2;
    }
    const std::vector<char> block(kBlockSize, ' ');
    for (int arg = 1; arg + 1 < argc; arg += 2) {
        if (!WriteFile(argv[arg], std::strtoull(argv[arg + 1], nullptr, 10), block)) {
            std::fprintf(stderr, "floor-writer: %s: %s\n", argv[arg], std::strerror(errno));
            return 1;
        }
    }
    return 0;
}
