// File probing and the one loop that writes a buffer whole.
#include "text/text.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void WaitUntilWritable(int fd) {
    pollfd ready{fd, POLLOUT, 0};
    poll(&ready, 1, -1);
}

}  // namespace

FileCheck CheckFile(const Str255& path, FileUse use) {
    const std::string name = path.ToString();
    const int access = use == FileUse::Read ? O_RDONLY : O_RDWR;
    const int fd = open(name.c_str(), access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {FileState::Unopenable, errno};
    struct stat info {};
    const bool known = fstat(fd, &info) == 0;
    if (close(fd) != 0) return {FileState::Unopenable, errno};
    // A folder opens for reading; for writing it gives EISDIR, and so it does here for both uses.
    if (known && S_ISDIR(info.st_mode)) return {FileState::Unopenable, EISDIR};
    if (!known || !S_ISREG(info.st_mode)) return {FileState::NotRegular, 0};
    return {};
}

bool FileExists(const Str255& path) { return CheckFile(path, FileUse::ReadWrite).state == FileState::Usable; }

int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = write(fd, bytes.data(), bytes.size());
        if (put > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(put));
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            WaitUntilWritable(fd);
            continue;
        }
        return put < 0 ? errno : EIO;
    }
    return 0;
}
