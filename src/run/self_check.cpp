// The self-check of the running program: its stamp checked over the file that
// holds its own code; an altered copy is erased and the run ends on the notice.
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "run/stamp.h"
#include "endings.h"
#include "messages.h"
#include "run/run.h"
#include "self_check.h"
#include "screen/screen.h"

namespace {

constexpr const char* kOwnMappings = "/proc/self/maps";
// What the kernel adds to the name of a mapped file that was deleted.
constexpr std::string_view kDeletedMark = " (deleted)";

// The file a mapping of the process shows: its name, device and inode.
struct MappedFile {
    int error = 0;
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
};

// The mapping line "start-end perms offset major:minor inode path" that holds
// address, if this is it.
bool ParseMapping(const std::string& line, std::uintptr_t address, MappedFile& file) {
    std::uintptr_t start = 0, end = 0;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    int pathAt = 0;
    if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " %*s %*s %x:%x %llu %n", &start, &end, &major, &minor,
                    &inode, &pathAt) < 5)
        return false;
    if (address < start || address >= end || pathAt <= 0) return false;
    file.path = line.substr(static_cast<std::size_t>(pathAt));
    file.device = makedev(major, minor);
    file.inode = static_cast<ino_t>(inode);
    return true;
}

// The file that holds the code running now: not /proc/self/exe, which names
// the dynamic loader when the program was started through it.
MappedFile OwnCodeFile() {
    const auto address = reinterpret_cast<std::uintptr_t>(&CheckOwnExecutable);
    std::FILE* maps = std::fopen(kOwnMappings, "re");
    if (maps == nullptr) return {errno, {}};
    MappedFile file;
    bool found = false;
    char* line = nullptr;
    std::size_t capacity = 0;
    ssize_t length;
    while (!found && (length = getline(&line, &capacity, maps)) > 0)
        found = ParseMapping(std::string(line, static_cast<std::size_t>(length) - (line[length - 1] == '\n')), address,
                             file);
    const int readError = std::ferror(maps) ? errno : 0;
    std::free(line);
    std::fclose(maps);
    if (readError != 0) return {readError, {}};
    if (!found || file.path.empty() || file.path.front() != '/') return {ENOENT, {}};
    if (file.path.ends_with(kDeletedMark)) return {ENOENT, file.path};
    return file;
}

bool IsTheFile(const struct stat& info, dev_t device, ino_t inode) {
    return S_ISREG(info.st_mode) && info.st_dev == device && info.st_ino == inode;
}

// Erases path only while it still names the regular file that was checked,
// not a link to it and not a file put in its place since.
bool EraseExecutable(const std::string& path, const struct stat& checked) {
    struct stat named {};
    if (lstat(path.c_str(), &named) != 0 || !IsTheFile(named, checked.st_dev, checked.st_ino)) return false;
    return unlink(path.c_str()) == 0;
}

}  // namespace

// A file that cannot be read, or that its name no longer leads to, is not
// known to be altered: that ends the run as an input/output failure and
// leaves the file alone. Only a copy of this program (it carries the stamp's
// marker) is ever erased.
void CheckOwnExecutable(Console& console) {
    const MappedFile own = OwnCodeFile();
    if (own.error != 0) EndRunWithIoError(console, own.path.empty() ? kOwnMappings : own.path, "open", own.error);
    const int fd = open(own.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) EndRunWithIoError(console, own.path, "open", errno);
    struct stat checked {};
    const int statError = fstat(fd, &checked) == 0 ? 0 : errno;
    const bool same = statError == 0 && IsTheFile(checked, own.device, own.inode);
    const StampCheck check = same ? CheckStampOfFile(fd) : StampCheck{};
    if (close(fd) != 0) EndRunWithIoError(console, own.path, "close", errno);
    if (statError != 0) EndRunWithIoError(console, own.path, "status", statError);
    if (!same) EndRunWithIoError(console, own.path, "open", ENOENT);
    if (check.error != 0) EndRunWithIoError(console, own.path, "read", check.error);
    if (check.intact) return;
    const bool removed = check.markerFound && EraseExecutable(own.path, checked);
    ShowAlteredNotice(console, removed);
    EndRunWithMessage(console, kExitAltered, PrintableName(own.path) + ": " + AlteredReason(removed));
}
