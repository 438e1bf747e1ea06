// The self-check of the running executable: its stamp checked over its own
// file at start; an altered copy is erased and the run ends on the notice.
#include <array>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "run/stamp.h"
#include "run_private.h"
#include "screen/screen.h"

namespace {

constexpr const char* kOwnExecutable = "/proc/self/exe";

// The name the running executable file has now, as the kernel reports it.
std::string OwnExecutablePath(Console& console) {
    std::array<char, PATH_MAX + 1> buffer{};
    const ssize_t length = readlink(kOwnExecutable, buffer.data(), buffer.size());
    if (length < 0) EndRunWithIoError(console, kOwnExecutable, "read", errno);
    if (static_cast<std::size_t>(length) == buffer.size())
        EndRunWithIoError(console, kOwnExecutable, "read", ENAMETOOLONG);
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// Erases path only while it still names the file that was checked: after a
// rename, a replacement or a deletion (the kernel then shows the old name with
// " (deleted)" added) the name belongs to another file or to none.
bool EraseExecutable(const std::string& path, const struct stat& checked) {
    struct stat named {};
    if (lstat(path.c_str(), &named) != 0) return false;
    if (named.st_dev != checked.st_dev || named.st_ino != checked.st_ino) return false;
    return unlink(path.c_str()) == 0;
}

}  // namespace

// A file that cannot be read is not known to be altered: that ends the run as
// an input/output failure and leaves the file alone.
void CheckOwnExecutable(Console& console) {
    const std::string path = OwnExecutablePath(console);
    const int fd = open(kOwnExecutable, O_RDONLY | O_CLOEXEC);
    if (fd < 0) EndRunWithIoError(console, path, "open", errno);
    const StampCheck check = CheckStampOfFile(fd);
    struct stat checked {};
    const int statError = fstat(fd, &checked) == 0 ? 0 : errno;
    if (close(fd) != 0) EndRunWithIoError(console, path, "close", errno);
    if (check.error != 0) EndRunWithIoError(console, path, "read", check.error);
    if (check.intact) return;
    if (statError != 0) EndRunWithIoError(console, path, "read", statError);
    const bool removed = EraseExecutable(path, checked);
    ShowAlteredNotice(console, removed);
    EndRunWithMessage(console, kExitAltered, PrintableName(path) + ": " + AlteredReason(removed));
}
