// floor-writer [--write-back | --sync] FILE BYTES [FILE BYTES ...]: writes
// BYTES bytes into a new file beside each FILE in 64 KiB blocks, the last one
// short, and renames it over FILE, as the program publishes its bulletin
// files: the least a run that writes those files can cost on this machine.
// With --write-back the writing of each new file to the disk is started (not
// waited for) every 2 MiB and at its end, as the program starts it, so that
// the writer, like the program, pays for starting the writing of all its
// bytes; with --sync as well the files are fsynced, then renamed, then their
// folder fsynced, as the program makes a run durable.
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
constexpr unsigned long long kWriteBackStep = 2 * 1024 * 1024;  // the program's

enum class Durability { None, WriteBack, Sync };

struct NewFile {
    std::string name;
    std::string fresh;
    unsigned long long bytes = 0;
    int fd = -1;
};

bool StartWriteBack(int fd, unsigned long long from) {
    return sync_file_range(fd, static_cast<off_t>(from), 0, SYNC_FILE_RANGE_WRITE) == 0 || errno == EINVAL;
}

bool WriteBlocks(const NewFile& file, const std::vector<char>& block, Durability durability) {
    unsigned long long written = 0;
    unsigned long long writtenBack = 0;
    while (written < file.bytes) {
        const unsigned long long left = file.bytes - written;
        const std::size_t size = left < kBlockSize ? static_cast<std::size_t>(left) : kBlockSize;
        std::size_t done = 0;
        while (done < size) {
            const ssize_t wrote = write(file.fd, block.data() + done, size - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) return false;
            done += static_cast<std::size_t>(wrote);
        }
        written += size;
        if (durability != Durability::None && written - writtenBack >= kWriteBackStep) {
            if (!StartWriteBack(file.fd, writtenBack)) return false;
            writtenBack = written;
        }
    }
    return durability == Durability::None || StartWriteBack(file.fd, writtenBack);
}

// Reports the file's failure; returns 1.
int Failed(const std::string& name) {
    std::fprintf(stderr, "floor-writer: %s: %s\n", name.c_str(), std::strerror(errno));
    return 1;
}

// The folder of the first file, fsynced once its new files are renamed in.
bool SyncFolder(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    return close(fd) == 0 && synced;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    Durability durability = Durability::None;
    if (argc > 1 && std::strcmp(argv[1], "--write-back") == 0) durability = Durability::WriteBack;
    if (argc > 1 && std::strcmp(argv[1], "--sync") == 0) durability = Durability::Sync;
    if (durability != Durability::None) ++first;
    if (argc - first < 2 || (argc - first) % 2 != 0) {
        std::fputs("usage: floor-writer [--write-back | --sync] FILE BYTES [FILE BYTES ...]\n", stderr);
        return 2;
    }
    std::vector<NewFile> files;
    for (int arg = first; arg + 1 < argc; arg += 2)
        files.push_back({argv[arg], std::string(argv[arg]) + ".floor-new", std::strtoull(argv[arg + 1], nullptr, 10)});
    const std::vector<char> block(kBlockSize, ' ');
    for (NewFile& file : files) {
        file.fd = open(file.fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (file.fd < 0 || !WriteBlocks(file, block, durability)) return Failed(file.name);
    }
    for (NewFile& file : files) {
        const bool synced = durability != Durability::Sync || fsync(file.fd) == 0;
        if (close(file.fd) != 0 || !synced) return Failed(file.name);
    }
    for (const NewFile& file : files)
        if (rename(file.fresh.c_str(), file.name.c_str()) != 0) return Failed(file.name);
    if (durability == Durability::Sync && !SyncFolder(files.front().name)) return Failed(files.front().name);
    return 0;
}
