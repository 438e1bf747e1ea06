// The walk from a name to its file, one name at a time.
#include "path_walk.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

#include "messages.h"

namespace {

// The links followed from a name to its file, at most: as many as the kernel follows.
constexpr int kMaxLinks = 40;

int ReadLinkAt(int folderFd, const std::string& name, std::size_t size, std::string& target) {
    target.assign(size > 0 ? size + 1 : PATH_MAX + 1, '\0');
    const ssize_t length = readlinkat(folderFd, name.c_str(), target.data(), target.size());
    if (length < 0) return errno;
    if (static_cast<std::size_t>(length) >= target.size()) return ENAMETOOLONG;
    target.resize(static_cast<std::size_t>(length));
    return 0;
}

// Moves the walk to another folder: the one it was in is closed.
int MoveTo(int& fd, int next) {
    if (next < 0) return errno;
    close(fd);
    fd = next;
    return 0;
}

int Root() { return open("/", O_PATH | O_DIRECTORY | O_CLOEXEC); }

}  // namespace

bool IsRunnersOrRoots(uid_t owner) { return owner == geteuid() || owner == 0; }

Walked WalkToFile(std::string rest, int folderFlags) {
    Walked walked;
    int fd = rest.starts_with('/') ? Root() : open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        walked.error = errno;
        return walked;
    }
    std::string at = rest.starts_with('/') ? "/" : "";  // the folder walked to, for a report
    for (int links = 0; walked.error == 0;) {
        const std::size_t start = rest.find_first_not_of('/');
        rest.erase(0, start == std::string::npos ? rest.size() : start);
        const std::size_t slash = rest.find('/');
        const bool last = slash == std::string::npos;
        // A name that ends in a slash names a folder: its leaf stays empty.
        std::string part = rest.substr(0, slash);
        rest.erase(0, last ? rest.size() : slash);
        struct stat info {};
        const bool found = fstatat(fd, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (!found && (errno != ENOENT || !last)) {
            walked.error = errno;
        } else if (found && S_ISLNK(info.st_mode)) {
            std::string target;
            if (!IsRunnersOrRoots(info.st_uid)) {
                walked.foreignLink = at + part;
                walked.linkOwner = info.st_uid;
                break;
            }
            if (++links > kMaxLinks) walked.error = ELOOP;
            else walked.error = ReadLinkAt(fd, part, static_cast<std::size_t>(info.st_size), target);
            if (walked.error == 0 && target.starts_with('/')) {
                walked.error = MoveTo(fd, Root());
                at.assign(1, '/');  // not = "/", on which GCC 12's -Wrestrict misfires under the sanitizers
            }
            rest = target + rest;
        } else if (last) {
            walked.leaf = part;
            walked.path = at + part;
            break;
        } else if (part != ".") {
            walked.error = MoveTo(fd, openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            at += part + "/";
        }
    }
    if (walked.error == 0 && walked.foreignLink.empty()) {
        walked.folderFd = openat(fd, ".", folderFlags | O_DIRECTORY | O_CLOEXEC);
        if (walked.folderFd < 0) walked.error = errno;
    }
    close(fd);
    return walked;
}

FileFault ForeignLinkFault(const Str255& name, const Walked& walked) {
    if (walked.foreignLink.empty()) return {};
    return Refusal(name, ForeignFileReason(FileKind::Link, walked.foreignLink, walked.linkOwner, geteuid()));
}

OpenedText OpenTextFile(const Str255& path, int moreFlags) {
    const Walked walked = WalkToFile(path.ToString(), O_PATH);
    if (FileFault refused = ForeignLinkFault(path, walked); IsFault(refused)) return {-1, std::move(refused)};
    if (walked.error != 0) return {-1, Refusal(path, FailureReason(FileFailure::Open, walked.error))};
    const char* leaf = walked.leaf.empty() ? "." : walked.leaf.c_str();
    const int fd = openat(walked.folderFd, leaf, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | moreFlags);
    const int error = errno;
    close(walked.folderFd);
    if (fd < 0) return {-1, Refusal(path, FailureReason(FileFailure::Open, error))};
    return {fd, {}};
}
