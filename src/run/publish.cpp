// The publishing of a run's files: the folders locked, the bulletins that
// cannot be renamed over rewritten from their new contents, the others
// renamed onto their names, no signal taken from the first change to the
// last.
#include "publish.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "unfinished_files.h"

namespace {

// A bulletin rewritten in place is copied from its new contents a block at a time.
constexpr std::size_t kCopyBlock = 64 * 1024;

// A folder of the set, once for all the files in it.
struct Folder {
    dev_t device = 0;
    ino_t inode = 0;
    const BulletinFile* file = nullptr;
};

// The folders of the set's files that are published (not devices), each
// once, in the same order in every run, so that two runs that lock them never
// wait on each other in a circle.
FileFault FoldersOf(std::span<const BulletinFile> files, std::vector<Folder>& folders) {
    for (const BulletinFile& file : files) {
        if (file.way == BulletinFile::Way::Device) continue;
        struct stat info {};
        if (fstat(file.folderFd, &info) != 0) return CallFailure(file.name, "status of its folder", errno);
        if (std::none_of(folders.begin(), folders.end(),
                         [&](const Folder& seen) { return seen.device == info.st_dev && seen.inode == info.st_ino; }))
            folders.push_back({info.st_dev, info.st_ino, &file});
    }
    std::sort(folders.begin(), folders.end(), [](const Folder& a, const Folder& b) {
        return a.device != b.device ? a.device < b.device : a.inode < b.inode;
    });
    return {};
}

// Runs that publish the same bulletins take turns: each holds its folders'
// locks from before its first rename until after its last, so that the
// three files are always one run's. (Where the file system has no locks the
// run goes on without.)
FileFault LockFolders(const std::vector<Folder>& folders) {
    for (const Folder& folder : folders) {
        int result;
        do result = flock(folder.file->folderFd, LOCK_EX);
        while (result != 0 && errno == EINTR);
        if (result != 0 && errno != ENOLCK && errno != EINVAL && errno != EOPNOTSUPP)
            return CallFailure(folder.file->name, "lock of its folder", errno);
    }
    return {};
}

// Whether the folder lets this run rename over the bulletin: a sticky folder
// lets only the file's owner, the folder's owner and root do it.
bool MayRenameOver(const BulletinFile& file) {
    const uid_t runner = geteuid();
    struct stat folder {};
    struct stat existing {};
    if (runner == 0 || fstat(file.folderFd, &folder) != 0 || (folder.st_mode & S_ISVTX) == 0 || folder.st_uid == runner)
        return true;
    return fstatat(file.folderFd, file.leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0 || existing.st_uid == runner;
}

// The bulletin itself, to be rewritten from its complete new contents.
FileFault OpenForRewrite(BulletinFile& file) {
    file.targetFd = openat(file.folderFd, file.leaf.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (file.targetFd < 0) return CallFailure(file.name, "open for rewriting", errno);
    return {};
}

// The complete new contents copied over the bulletin from its start, the
// rest of the old cut off, and the bulletin flushed to the disk.
FileFault Rewrite(BulletinFile& file) {
    std::vector<char> block(kCopyBlock);
    off_t at = 0;
    for (;;) {
        const ssize_t got = pread(file.fd, block.data(), block.size(), at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return CallFailure(file.name, "read of its new contents", errno);
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = pwrite(file.targetFd, block.data() + done, static_cast<std::size_t>(got - done), at);
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return CallFailure(file.name, "write", errno);
            done += put;
            at += put;
        }
    }
    if (ftruncate(file.targetFd, at) != 0) return CallFailure(file.name, "truncate", errno);
    if (fsync(file.targetFd) != 0) return CallFailure(file.name, "sync", errno);
    const int closed = close(file.targetFd);
    file.targetFd = -1;
    if (closed != 0) return CallFailure(file.name, "close", errno);
    return {};
}

FileFault Rename(BulletinFile& file) {
    if (renameat(file.folderFd, file.newName.c_str(), file.folderFd, file.leaf.c_str()) != 0)
        return CallFailure(file.name, "rename", errno);
    ForgetUnfinishedFile(file.slot);
    file.slot = -1;
    file.newName.clear();
    return {};
}

FileFault SyncFolder(const BulletinFile& file) {
    if (fsync(file.folderFd) != 0 && errno != EINVAL) return CallFailure(file.name, "sync of its folder", errno);
    return {};
}

// The changes, with every signal held back from the first to the last: the
// files change together.
FileFault ChangeAll(std::span<BulletinFile> files) {
    // Every bulletin that cannot be renamed over is found, and opened, before
    // anything changes; those are rewritten first, since a copy can fail part
    // way and a rename cannot.
    for (BulletinFile& file : files)
        if (file.way == BulletinFile::Way::Replace && !MayRenameOver(file))
            if (FileFault fault = OpenForRewrite(file); IsFault(fault)) return fault;
    for (BulletinFile& file : files) {
        if (file.targetFd < 0) continue;
        if (FileFault fault = Rewrite(file); IsFault(fault)) return fault;
        if (file.way == BulletinFile::Way::Replace) RemoveNewFile(file);
    }
    for (BulletinFile& file : files)
        if (file.way == BulletinFile::Way::Replace && !file.newName.empty())
            if (FileFault fault = Rename(file); IsFault(fault)) return fault;
    return {};
}

// Everything closed: the new files, then the folders, whose locks go with
// their last descriptors.
FileFault CloseAll(std::span<BulletinFile> files) {
    for (BulletinFile& file : files) {
        const int closed = close(file.fd);
        file.fd = -1;
        if (closed != 0) return CallFailure(file.name, "close", errno);
    }
    for (BulletinFile& file : files) {
        const int closed = close(file.folderFd);
        file.folderFd = -1;
        if (closed != 0) return CallFailure(file.name, "close of its folder", errno);
    }
    return {};
}

FileFault Publish(std::span<BulletinFile> files) {
    std::vector<Folder> folders;
    if (FileFault fault = FoldersOf(files, folders); IsFault(fault)) return fault;
    if (FileFault fault = LockFolders(folders); IsFault(fault)) return fault;
    // No signal from the first change to the last: the files change
    // together, and once they have, a signal no longer fails the run.
    sigset_t all, previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    FileFault changed = ChangeAll(files);
    if (!IsFault(changed)) NoteSetPublished();
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (IsFault(changed)) return changed;
    for (const Folder& folder : folders)
        if (FileFault fault = SyncFolder(*folder.file); IsFault(fault)) return fault;
    return CloseAll(files);
}

}  // namespace

// Publishing runs once a run: marked cold, so that the compiler spends its
// inlining on the rows instead.
[[gnu::cold]] FileFault PublishBulletinFiles(std::span<BulletinFile> files) {
    FileFault fault = Publish(files);
    if (IsFault(fault)) DiscardBulletinFiles(files);
    return fault;
}
