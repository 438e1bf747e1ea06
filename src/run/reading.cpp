// Files read as cat reads them.
#include "reading.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

int OpenAsCatDoes(const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); }

ssize_t ReadWaiting(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = read(fd, buffer, size);
        if (got >= 0) return got;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return got;
        pollfd ready{fd, POLLIN, 0};
        poll(&ready, 1, -1);
    }
}
