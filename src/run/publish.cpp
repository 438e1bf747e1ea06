// The publishing of a run's files, whole or not at all. Under the folders'
// locks, with every signal held back, each name is checked as it is now and
// the space of every rewrite is reserved, all before anything changes; then
// each new file is exchanged with its old one (or renamed onto a name that
// has none), which a failure can undo, and the bulletins that cannot be
// renamed over are rewritten last; a failure puts back what had been
// replaced. The old files are unlinked, and their blocks freed, only after
// the last rename, so the renames take microseconds whatever the old files'
// size.
#include "publish.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "messages.h"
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

// What publishing does with one file, decided under the lock before anything
// changes, and what it has done so far.
struct Plan {
    enum class Step { Nothing, Rewrite, Place, Exchange };
    // What was done: Exchanged and Linked leave the old file under the new
    // file's name (file.newName), to be unlinked once the set is published;
    // Replaced (the last resort of a rename) and Rewritten (from the first
    // byte written on) cannot be undone.
    enum class Done { Nothing, Exchanged, Linked, Placed, Replaced, Rewritten };
    Step step = Step::Nothing;
    Done done = Done::Nothing;
    int oldFd = -1;           // Exchange: the old file, held and locked until it is gone
    off_t reservedFrom = -1;  // Rewrite: the old length, past which space was reserved
    // Exchange: the second name the old file takes where the file system
    // cannot exchange names, made before anything changes (nothing is
    // allocated from the first change to the last).
    std::string keptName;
};

// A bulletin's name as it is now, links not followed: what stands there,
// and whether a file system is mounted on it.
struct NameStatus {
    int error = 0;  // ENOENT when nothing does
    struct stat info {};
    bool mountPoint = false;
};

NameStatus StatusOfName(int folderFd, const std::string& leaf) {
    NameStatus status;
    struct stat folder {};
    if (fstat(folderFd, &folder) != 0 || fstatat(folderFd, leaf.c_str(), &status.info, AT_SYMLINK_NOFOLLOW) != 0) {
        status.error = errno;
        return status;
    }
    // statx's mount-root attribute tells a file bind-mounted from the same
    // file system too; where the kernel cannot say, a mount from another
    // file system shows in its device.
    struct statx extended {};
    const bool told = statx(folderFd, leaf.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_INO, &extended) == 0 &&
                      (extended.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0;
    status.mountPoint =
        told ? (extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0 : status.info.st_dev != folder.st_dev;
    return status;
}

FileKind KindOf(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFDIR: return FileKind::Folder;
    case S_IFLNK: return FileKind::Link;
    case S_IFIFO: return FileKind::Pipe;
    case S_IFSOCK: return FileKind::Socket;
    default: return FileKind::Device;
    }
}

// Whether the folder lets this run rename over the file: a sticky folder
// lets only the file's owner, the folder's owner and root do it.
bool MayRenameOver(int folderFd, const struct stat& existing) {
    const uid_t runner = geteuid();
    struct stat folder {};
    if (runner == 0 || fstat(folderFd, &folder) != 0 || (folder.st_mode & S_ISVTX) == 0 || folder.st_uid == runner)
        return true;
    return existing.st_uid == runner;
}

bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The file opened at the name is the regular file checked there.
FileFault ConfirmOpened(const BulletinFile& file, int fd, const struct stat& checked) {
    struct stat opened {};
    if (fstat(fd, &opened) != 0) return CallFailure(file.name, "status", errno);
    if (!S_ISREG(opened.st_mode)) return Refusal(file.name, ChangedKindReason(KindOf(opened.st_mode)));
    if (!SameInode(opened, checked)) return Refusal(file.name, ReplacedWhileCheckedReason());
    return {};
}

// The bulletin itself, to be rewritten from its complete new contents; never
// waited for, and only if it is still the file checked.
FileFault OpenForRewrite(BulletinFile& file, const struct stat& checked) {
    file.targetFd = openat(file.folderFd, file.leaf.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (file.targetFd < 0) return CallFailure(file.name, "open for rewriting", errno);
    return ConfirmOpened(file, file.targetFd, checked);
}

// The old file held open until it is unlinked, so that its blocks are freed
// when it is closed, after the renames, and locked, so that another run's
// clearing of leftovers never takes it while it waits under the new file's
// name. A file the run may not read is exchanged without.
FileFault HoldOld(const BulletinFile& file, Plan& plan, const struct stat& checked) {
    plan.oldFd = openat(file.folderFd, file.leaf.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (plan.oldFd < 0) return errno == EACCES || errno == EPERM ? FileFault{} : CallFailure(file.name, "open", errno);
    flock(plan.oldFd, LOCK_EX | LOCK_NB);
    return ConfirmOpened(file, plan.oldFd, checked);
}

// What to do with a new file beside its bulletin, from what stands at the
// bulletin's name now: nothing, a file that is exchanged with the new one,
// or one the folder does not let the run rename over, or that is a mount
// point, which is rewritten in place. Anything else came while the run made
// its files, and is refused.
FileFault PlanReplace(BulletinFile& file, Plan& plan) {
    const NameStatus status = StatusOfName(file.folderFd, file.leaf);
    if (status.error == ENOENT) {
        plan.step = Plan::Step::Place;
        return {};
    }
    if (status.error != 0) return CallFailure(file.name, "status", status.error);
    if (!S_ISREG(status.info.st_mode)) return Refusal(file.name, ChangedKindReason(KindOf(status.info.st_mode)));
    if (status.mountPoint || !MayRenameOver(file.folderFd, status.info)) {
        plan.step = Plan::Step::Rewrite;
        return OpenForRewrite(file, status.info);
    }
    plan.step = Plan::Step::Exchange;
    plan.keptName = NewFileName(file.leaf);
    return HoldOld(file, plan, status.info);
}

FileFault PlanFile(BulletinFile& file, Plan& plan) {
    switch (file.way) {
    case BulletinFile::Way::Device: return {};
    case BulletinFile::Way::InPlace: {
        plan.step = Plan::Step::Rewrite;
        struct stat opened {};
        if (fstat(file.targetFd, &opened) != 0) return CallFailure(file.name, "status", errno);
        return ConfirmOpened(file, file.targetFd, opened);
    }
    case BulletinFile::Way::Replace: break;
    }
    return PlanReplace(file, plan);
}

// A rewrite whose file system reserves no space ahead: the bytes its new
// contents need beyond the old file's blocks.
struct Unreserved {
    const BulletinFile* file = nullptr;
    dev_t device = 0;
    unsigned long long bytes = 0;
};

// The space the unreserved rewrites of each file system need together must
// be free there now (a quota cannot be seen this way).
FileFault CheckFreeSpace(const std::vector<Unreserved>& unreserved) {
    for (const Unreserved& each : unreserved) {
        unsigned long long needed = 0;
        for (const Unreserved& other : unreserved)
            if (other.device == each.device) needed += other.bytes;
        struct statvfs space {};
        if (fstatvfs(each.file->targetFd, &space) != 0) continue;
        const unsigned long long blocks = geteuid() == 0 ? space.f_bfree : space.f_bavail;
        if (blocks * space.f_frsize < needed) return CallFailure(each.file->name, "reservation of space", ENOSPC);
    }
    return {};
}

// The space of a bulletin's new contents reserved before the first byte of it
// is written, the old length kept, so that a full disk or a quota fails the
// run while every bulletin is still whole. Where the file system cannot
// reserve, what the rewrite needs is noted for CheckFreeSpace.
FileFault ReserveSpace(const BulletinFile& file, Plan& plan, std::vector<Unreserved>& unreserved) {
    struct stat old {};
    if (fstat(file.targetFd, &old) != 0) return CallFailure(file.name, "status", errno);
    if (file.written == 0) return {};
    if (fallocate(file.targetFd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(file.written)) == 0) {
        plan.reservedFrom = old.st_size;
        return {};
    }
    if (errno != EOPNOTSUPP && errno != ENOSYS) return CallFailure(file.name, "reservation of space", errno);
    const auto held = static_cast<unsigned long long>(old.st_blocks) * 512;
    if (file.written > held) unreserved.push_back({&file, old.st_dev, file.written - held});
    return {};
}

// A reservation not used gives its space back: past the old length, where
// nothing can be read, to a whole number of the largest blocks, since a file
// system keeps a block that a hole only partly covers.
void ReleaseSpace(const BulletinFile& file, Plan& plan) {
    constexpr off_t kLargestBlock = 64 * 1024;
    const off_t end = (static_cast<off_t>(file.written) + kLargestBlock - 1) / kLargestBlock * kLargestBlock;
    if (plan.reservedFrom >= 0 && plan.reservedFrom < end && file.targetFd >= 0)
        fallocate(file.targetFd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, plan.reservedFrom,
                  end - plan.reservedFrom);
    plan.reservedFrom = -1;
}

bool Unsupported(int error) { return error == EINVAL || error == ENOSYS; }

// The new file onto a name where nothing stands, refusing to replace what
// came there meanwhile (where the file system cannot refuse, renamed).
FileFault Place(BulletinFile& file, Plan& plan) {
    const int folder = file.folderFd;
    if (renameat2(folder, file.newName.c_str(), folder, file.leaf.c_str(), RENAME_NOREPLACE) != 0 &&
        (!Unsupported(errno) || renameat(folder, file.newName.c_str(), folder, file.leaf.c_str()) != 0))
        return CallFailure(file.name, "rename", errno);
    plan.done = Plan::Done::Placed;
    ForgetUnfinishedFile(file.slot);
    file.slot = -1;
    file.newName.clear();
    return {};
}

// Whether a failure to link means that the file system has no links (or
// the system does not let this user link the file).
bool CannotLink(int error) { return error == EPERM || error == EOPNOTSUPP || error == EMLINK; }

// Where the file system cannot exchange two names, the old file is kept
// under a second name of the new files' shape, linked before the rename, and
// that name takes the new file's note; without links, the plain rename is
// all there is, and it cannot be undone.
FileFault LinkThenRename(BulletinFile& file, Plan& plan) {
    const int folder = file.folderFd;
    const std::string& kept = plan.keptName;
    const bool linked = linkat(folder, file.leaf.c_str(), folder, kept.c_str(), 0) == 0;
    if (!linked && !CannotLink(errno)) return CallFailure(file.name, "link", errno);
    if (renameat(folder, file.newName.c_str(), folder, file.leaf.c_str()) != 0) {
        const int error = errno;
        if (linked) unlinkat(folder, kept.c_str(), 0);
        return CallFailure(file.name, "rename", error);
    }
    ForgetUnfinishedFile(file.slot);
    file.slot = linked ? NoteUnfinishedFile(folder, kept) : -1;
    // Both fit: the kept name is no longer than the new file's (they share
    // their shape), so the string's room is reused.
    if (linked) file.newName.assign(kept);
    else file.newName.clear();
    plan.done = linked ? Plan::Done::Linked : Plan::Done::Replaced;
    return {};
}

// The new file and the old exchange names: the old one now waits under the
// new one's name, still noted as unfinished.
FileFault Exchange(BulletinFile& file, Plan& plan) {
    const int folder = file.folderFd;
    if (renameat2(folder, file.newName.c_str(), folder, file.leaf.c_str(), RENAME_EXCHANGE) == 0) {
        plan.done = Plan::Done::Exchanged;
        return {};
    }
    if (!Unsupported(errno)) return CallFailure(file.name, "rename", errno);
    return LinkThenRename(file, plan);
}

FileFault Rename(BulletinFile& file, Plan& plan) {
    if (plan.step == Plan::Step::Place) return Place(file, plan);
    if (plan.step == Plan::Step::Exchange) return Exchange(file, plan);
    return {};
}

// What a rename did undone: the old file back at the bulletin's name, or the
// name freed again; the error number when that failed.
int PutBack(BulletinFile& file, Plan& plan) {
    const int folder = file.folderFd;
    const char* leaf = file.leaf.c_str();
    int result = 0;
    switch (plan.done) {
    case Plan::Done::Nothing: return 0;
    case Plan::Done::Exchanged: result = renameat2(folder, file.newName.c_str(), folder, leaf, RENAME_EXCHANGE); break;
    case Plan::Done::Linked:
        result = renameat(folder, file.newName.c_str(), folder, leaf);
        if (result == 0) {
            ForgetUnfinishedFile(file.slot);
            file.slot = -1;
            file.newName.clear();
        }
        break;
    case Plan::Done::Placed: {
        // Only while the name still leads to the new file.
        struct stat named {};
        struct stat made {};
        const bool ours = fstatat(folder, leaf, &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(file.fd, &made) == 0 &&
                          SameInode(named, made);
        result = ours ? unlinkat(folder, leaf, 0) : (errno = ENOENT, -1);
        break;
    }
    case Plan::Done::Replaced:
    case Plan::Done::Rewritten: return 0;
    }
    if (result != 0) return errno;
    plan.done = Plan::Done::Nothing;
    return 0;
}

// After a failure: every rename undone, the latest first, and every
// reservation and old file given up. The fault names each file that could
// not be put back, and why.
FileFault Undo(std::span<BulletinFile> files, std::vector<Plan>& plans, FileFault fault) {
    for (std::size_t index = files.size(); index-- > 0;) {
        Plan& plan = plans[index];
        const std::string_view name = files[index].name.View();
        // In the order of the files, though they are put back from the last.
        const auto note = [&](NotPutBack why, int error) {
            fault.notPutBack.insert(fault.notPutBack.begin(), NotPutBackMessage(name, why, error));
        };
        if (const int error = PutBack(files[index], plan); error != 0) note(NotPutBack::Failed, error);
        else if (plan.done == Plan::Done::Replaced) note(NotPutBack::NoOldFile, 0);
        else if (plan.done == Plan::Done::Rewritten) note(NotPutBack::Rewritten, 0);
        if (plan.done != Plan::Done::Rewritten) ReleaseSpace(files[index], plan);
        if (plans[index].oldFd >= 0) close(plans[index].oldFd);
        plans[index].oldFd = -1;
    }
    return fault;
}

// The complete new contents copied over the bulletin from its start through
// block, the rest of the old cut off, and the bulletin flushed to the disk.
FileFault Rewrite(BulletinFile& file, std::span<char> block) {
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

// Everything checked, and the rewrites' space reserved, before anything
// changes; then the renames, which a failure undoes, then the rewrites.
// What the changes need is allocated before the first: memory that ran out
// between two of them would end the run with a mixed set.
FileFault ChangeAll(std::span<BulletinFile> files, std::vector<Plan>& plans) {
    for (std::size_t index = 0; index < files.size(); ++index)
        if (FileFault fault = PlanFile(files[index], plans[index]); IsFault(fault)) return Undo(files, plans, fault);
    std::vector<Unreserved> unreserved;
    for (std::size_t index = 0; index < files.size(); ++index)
        if (plans[index].step == Plan::Step::Rewrite)
            if (FileFault fault = ReserveSpace(files[index], plans[index], unreserved); IsFault(fault))
                return Undo(files, plans, fault);
    if (FileFault fault = CheckFreeSpace(unreserved); IsFault(fault)) return Undo(files, plans, fault);
    const bool rewrites =
        std::any_of(plans.begin(), plans.end(), [](const Plan& plan) { return plan.step == Plan::Step::Rewrite; });
    std::vector<char> block(rewrites ? kCopyBlock : 0);
    for (std::size_t index = 0; index < files.size(); ++index)
        if (FileFault fault = Rename(files[index], plans[index]); IsFault(fault)) return Undo(files, plans, fault);
    for (std::size_t index = 0; index < files.size(); ++index) {
        if (plans[index].step != Plan::Step::Rewrite) continue;
        plans[index].done = Plan::Done::Rewritten;
        if (FileFault fault = Rewrite(files[index], block); IsFault(fault)) return Undo(files, plans, fault);
    }
    return {};
}

// Once the set is published: the old files, and the new files that were
// copied, unlinked; the old files' blocks freed as they are closed.
void ClearAfter(std::span<BulletinFile> files, std::vector<Plan>& plans) {
    for (std::size_t index = 0; index < files.size(); ++index) {
        if (!files[index].newName.empty()) RemoveNewFile(files[index]);
        if (plans[index].oldFd >= 0) close(plans[index].oldFd);
        plans[index].oldFd = -1;
    }
}

FileFault SyncFolder(const BulletinFile& file) {
    if (fsync(file.folderFd) != 0 && errno != EINVAL) return CallFailure(file.name, "sync of its folder", errno);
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
    // No signal from the first check to the last change: the files change
    // together, and once they have, a signal no longer fails the run.
    sigset_t all, previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    std::vector<Plan> plans(files.size());
    FileFault changed = ChangeAll(files, plans);
    if (!IsFault(changed)) NoteSetPublished();
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (IsFault(changed)) return changed;
    ClearAfter(files, plans);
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
