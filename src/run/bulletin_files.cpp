// The bulletin files, replaced whole or not at all: each written into a new
// file beside the one it replaces, and only when all three are complete and
// on the disk renamed onto their names (or, where the folder does not allow
// that, copied into the old file). Before that, any failure, or a signal that
// ends the run, removes the new files and leaves the old bulletins as they
// were.
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <span>
#include <string>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bulletin_files.h"
#include "endings.h"
#include "messages.h"
#include "unfinished_files.h"

namespace {

// The links followed from a bulletin name to its file, at most: as many as the kernel follows.
constexpr int kMaxLinks = 40;
// A new file's name: the prefix, a hash of the name it will replace, a random part.
// Hidden, so that a BBS file list does not offer it, and the program's by its name.
constexpr std::string_view kNewFilePrefix = ".placardsmith-";
constexpr std::size_t kHashDigits = 8;
constexpr std::size_t kRandomCharacters = 6;
constexpr int kCreateAttempts = 64;
// A bulletin rewritten in place is copied from its new contents a block at a time.
constexpr std::size_t kCopyBlock = 64 * 1024;
constexpr std::string_view kRandomAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// A bulletin name walked to its file one name at a time, so that every link
// on the way is seen before it is followed: the folder (held open) and the
// file's name in it, which may not exist yet; or why the walk stopped.
struct Walked {
    int error = 0;
    int folderFd = -1;
    std::string leaf;
    std::string foreignLink;  // a link that may not be followed, as walked
    uid_t linkOwner = 0;
};

// A link is followed only when it is the running user's or root's: in a
// folder another user may write, that user's link could lead the run to any
// file the run may write.
bool MayFollow(const struct stat& link) { return link.st_uid == geteuid() || link.st_uid == 0; }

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

// The folder is opened as folderFlags ask: to be read and synced (a bulletin
// file's), or only to open a file in it (the text file's, O_PATH).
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
            if (!MayFollow(info)) {
                walked.foreignLink = at + part;
                walked.linkOwner = info.st_uid;
                break;
            }
            if (++links > kMaxLinks) walked.error = ELOOP;
            else walked.error = ReadLinkAt(fd, part, static_cast<std::size_t>(info.st_size), target);
            if (walked.error == 0 && target.starts_with('/')) {
                walked.error = MoveTo(fd, Root());
                at = "/";
            }
            rest = target + rest;
        } else if (last) {
            walked.leaf = part;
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

// Where a name leads: the file when it exists, otherwise its folder and name.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;  // empty when the file exists
    bool known = false;
};

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.device == b.device && a.inode == b.inode && a.name == b.name;
}

FileIdentity IdentityOfStatus(const struct stat& info) { return {info.st_dev, info.st_ino, {}, true}; }

// A bulletin file's place, found before anything is created.
struct Target {
    int folderFd = -1;
    std::string leaf;  // the file's name in its folder, after links
    bool exists = false;
    struct stat info {};
    FileIdentity identity;
};

[[noreturn]] void CannotCreate(Console& console, const Str255& name, int error) {
    EndRunOnFileError(console, name, FailureReason(FileFailure::Create, error));
}

void RefuseForeignLink(Console& console, const Str255& name, const Walked& walked) {
    if (!walked.foreignLink.empty())
        EndRunOnFileError(console, name, ForeignLinkReason(walked.foreignLink, walked.linkOwner, geteuid()));
}

Target FindTarget(Console& console, const Str255& name) {
    const Walked walked = WalkToFile(name.ToString(), O_RDONLY);
    RefuseForeignLink(console, name, walked);
    if (walked.error != 0) CannotCreate(console, name, walked.error);
    if (walked.leaf.empty() || walked.leaf == "." || walked.leaf == "..") CannotCreate(console, name, EISDIR);
    if (walked.leaf.starts_with(kNewFilePrefix)) EndRunOnFileError(console, name, ReservedNameReason(kNewFilePrefix));
    Target target;
    target.folderFd = walked.folderFd;
    target.leaf = walked.leaf;
    struct stat folder {};
    if (fstat(target.folderFd, &folder) != 0) CannotCreate(console, name, errno);
    if (fstatat(target.folderFd, target.leaf.c_str(), &target.info, AT_SYMLINK_NOFOLLOW) == 0) {
        target.exists = true;
        target.identity = IdentityOfStatus(target.info);
    } else if (errno == ENOENT) {
        target.identity = {folder.st_dev, folder.st_ino, target.leaf, true};
    } else {
        CannotCreate(console, name, errno);
    }
    if (target.exists && S_ISDIR(target.info.st_mode)) CannotCreate(console, name, EISDIR);
    if (target.exists && S_ISSOCK(target.info.st_mode)) EndRunOnFileError(console, name, SocketReason());
    return target;
}

// Nothing may destroy what the run reads or another bulletin: a bulletin
// name that leads to the text file, BULLET.CFG or another bulletin's file
// ends the run before any file is created.
void GuardAgainstCollisions(Console& console, const BulletinJob& job, int inputFd, std::span<const Str255* const> names,
                            std::span<const Target> targets) {
    struct stat info {};
    const FileIdentity input = fstat(inputFd, &info) == 0 ? IdentityOfStatus(info) : FileIdentity{};
    const FileIdentity config = stat(job.configName.c_str(), &info) == 0 ? IdentityOfStatus(info) : FileIdentity{};
    for (std::size_t index = 0; index < targets.size(); ++index) {
        const Str255& name = *names[index];
        const FileIdentity& identity = targets[index].identity;
        if (SameFile(identity, input))
            EndRunOnFileError(console, name, CollisionReason(Collision::TextFile, job.inputPath.View(), job, index));
        if (SameFile(identity, config))
            EndRunOnFileError(console, name, CollisionReason(Collision::Configuration, job.configName, job, index));
        for (std::size_t earlier = 0; earlier < index; ++earlier)
            if (SameFile(identity, targets[earlier].identity))
                EndRunOnFileError(console, name,
                                  CollisionReason(Collision::BulletinFile, names[earlier]->View(), job, index));
    }
}

// FNV-1a: the new files of one bulletin name share it, so that its next run
// knows their leftovers.
std::string NameHash(std::string_view name) {
    std::uint32_t hash = 2166136261u;
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char digits[kHashDigits + 1];
    std::snprintf(digits, sizeof digits, "%08x", hash);
    return std::string(digits, kHashDigits);
}

std::string NewFileStem(std::string_view leaf) {
    std::string stem(kNewFilePrefix);
    stem += NameHash(leaf);
    stem += '-';
    return stem;
}

std::string NewFileName(std::string_view leaf) {
    unsigned char noise[kRandomCharacters];
    if (getrandom(noise, sizeof noise, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof noise)) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        for (std::size_t i = 0; i < sizeof noise; ++i)
            noise[i] = static_cast<unsigned char>((now.tv_nsec >> (4 * i)) ^ (getpid() >> i));
    }
    std::string name = NewFileStem(leaf);
    for (const unsigned char byte : noise) name += kRandomAlphabet[byte % kRandomAlphabet.size()];
    return name;
}

// Whether the name in the folder is still the open file.
bool NameHolds(int folderFd, const char* name, int fd) {
    struct stat opened {};
    struct stat named {};
    return fstat(fd, &opened) == 0 && fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// A name of exactly the shape of this bulletin's new files.
bool IsNewFileName(std::string_view name, std::string_view stem) {
    if (name.size() != stem.size() + kRandomCharacters || !name.starts_with(stem)) return false;
    return name.find_first_not_of(kRandomAlphabet, stem.size()) == std::string_view::npos;
}

// What a leftover must be: a regular file of the running user's.
bool IsOwnRegularFile(const struct stat& info) { return S_ISREG(info.st_mode) && info.st_uid == geteuid(); }

// A leftover is removed only while this run holds its lock, and only if its
// name still leads to the file locked: a file that a live run holds (or has
// just made and is about to lock) stays.
void RemoveIfDead(int folderFd, const char* name) {
    struct stat info {};
    if (fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !IsOwnRegularFile(info)) return;
    const int fd = openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return;
    if (fstat(fd, &info) == 0 && IsOwnRegularFile(info) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        NameHolds(folderFd, name, fd))
        unlinkat(folderFd, name, 0);
    close(fd);
}

// The new files that a run killed outright (SIGKILL, a power cut) left beside
// this bulletin; the files of other users and of running runs stay.
void RemoveLeftovers(const Target& target) {
    const int listFd = openat(target.folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return;
    DIR* folder = fdopendir(listFd);
    if (folder == nullptr) {
        close(listFd);
        return;
    }
    const std::string stem = NewFileStem(target.leaf);
    while (const dirent* entry = readdir(folder))
        if (IsNewFileName(entry->d_name, stem)) RemoveIfDead(target.folderFd, entry->d_name);
    closedir(folder);
}

// Whether a failure to make a file with no name means that the file system
// (or a system without /proc) cannot make one.
bool UnnamedUnsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// A new file made with no name, locked, and only then given its name: no
// other run's clean-up ever finds it unlocked. The descriptor, or minus the
// error number (-EOPNOTSUPP where files with no name cannot be made).
int CreateLockedThenNamed(int folderFd, const std::string& name, mode_t mode) {
    const int fd = openat(folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd < 0) return UnnamedUnsupported(errno) ? -EOPNOTSUPP : -errno;
    // Nothing else can hold its lock yet; where the file system has no locks
    // the file is written unlocked.
    flock(fd, LOCK_EX | LOCK_NB);
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, path.c_str(), folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return fd;
    // Without /proc the link's source is not found.
    const int error = errno == ENOENT ? EOPNOTSUPP : errno;
    close(fd);
    return -error;
}

// Where files with no name cannot be made: created by name, never through a
// link, then locked; one that another run's clean-up locked or removed
// before this run locked it is given up (-EEXIST: another name).
int CreateNamedThenLocked(int folderFd, const std::string& name, mode_t mode) {
    const int fd = openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0) return -errno;
    const bool taken = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (!taken && NameHolds(folderFd, name.c_str(), fd)) return fd;
    close(fd);
    return -EEXIST;
}

// A new file beside the target, exclusively its own, locked for as long as
// the run holds it, and noted for removal; the error number when it cannot
// be made.
int CreateNewFile(const Target& target, mode_t mode, BulletinFile& file) {
    bool unnamedWorks = true;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const std::string name = NewFileName(target.leaf);
        int fd = unnamedWorks ? CreateLockedThenNamed(target.folderFd, name, mode) : -EOPNOTSUPP;
        unnamedWorks = fd != -EOPNOTSUPP;
        if (!unnamedWorks) fd = CreateNamedThenLocked(target.folderFd, name, mode);
        if (fd == -EEXIST) continue;
        if (fd < 0) return -fd;
        const int slot = NoteUnfinishedFile(target.folderFd, name);
        if (slot < 0) {
            unlinkat(target.folderFd, name.c_str(), 0);
            close(fd);
            return EMFILE;
        }
        file.fd = fd;
        file.newName = name;
        file.slot = slot;
        return 0;
    }
    return EEXIST;
}

// A file of the run's own under the temporary folder, with no name: the new
// contents of a bulletin whose folder refuses new files, gone with the run.
// The descriptor, or minus the error number.
int AnonymousFile() {
    const int fd = open(P_tmpdir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || !UnnamedUnsupported(errno)) return fd < 0 ? -errno : fd;
    // A file system without files with no name: a named one, its name removed at once.
    const int folderFd = open(P_tmpdir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return -errno;
    int made = -EEXIST;
    for (int attempt = 0; attempt < kCreateAttempts && made == -EEXIST; ++attempt) {
        const std::string name = NewFileName("tmp");
        made = CreateNamedThenLocked(folderFd, name, 0600);
        if (made >= 0) unlinkat(folderFd, name.c_str(), 0);
    }
    close(folderFd);
    return made;
}

// Whether a failure to create a file means the folder does not let the run create one.
bool FolderRefuses(int error) { return error == EACCES || error == EPERM; }

BulletinFile OpenBulletinFile(Console& console, const Str255& name, const Target& target) {
    BulletinFile file;
    file.name = name;
    file.folderFd = target.folderFd;
    file.leaf = target.leaf;
    if (!target.exists) {
        RemoveLeftovers(target);
        if (const int error = CreateNewFile(target, 0666, file); error != 0) CannotCreate(console, name, error);
        file.way = BulletinFile::Way::Replace;
        return file;
    }
    // Opened for writing first in every case: a file the run may not write is
    // refused as before, and a non-blocking open never waits for a pipe's reader.
    const int existing =
        openat(target.folderFd, target.leaf.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (existing < 0 && errno == ENXIO && S_ISFIFO(target.info.st_mode))
        EndRunOnFileError(console, name, UnreadPipeReason());
    if (existing < 0) CannotCreate(console, name, errno);
    file.kept = target.info;
    file.keepsOld = true;
    if (!S_ISREG(target.info.st_mode)) {
        // A device or a pipe is written in place, and waited for when it is slow.
        const int flags = fcntl(existing, F_GETFL);
        if (flags < 0 || fcntl(existing, F_SETFL, flags & ~O_NONBLOCK) != 0) CannotCreate(console, name, errno);
        file.fd = existing;
        file.way = BulletinFile::Way::Device;
        return file;
    }
    RemoveLeftovers(target);
    const int error = CreateNewFile(target, 0600, file);
    if (error == 0) {
        close(existing);
        file.way = BulletinFile::Way::Replace;
        return file;
    }
    const int anonymous = FolderRefuses(error) ? AnonymousFile() : -error;
    if (anonymous < 0) {
        close(existing);
        CannotCreate(console, name, -anonymous);
    }
    file.fd = anonymous;
    file.targetFd = existing;
    file.way = BulletinFile::Way::InPlace;
    return file;
}

// The new file takes the old one's owner and group where the run may set
// them (otherwise it stays the run's own, as a new bulletin would), and its
// permission bits; the set-id bits only with the old owner and group.
void KeepOwnerAndMode(Console& console, const BulletinFile& file) {
    if (!file.keepsOld) return;
    const bool ownerKept = fchown(file.fd, file.kept.st_uid, file.kept.st_gid) == 0;
    const bool groupKept = ownerKept || fchown(file.fd, static_cast<uid_t>(-1), file.kept.st_gid) == 0;
    const mode_t mode = file.kept.st_mode & (ownerKept ? 07777 : groupKept ? 02777 : 0777);
    if (fchmod(file.fd, mode) != 0) EndRunWithIoError(console, file.name.View(), "set permissions", errno);
}

// A folder of the set, once for all the files in it.
struct Folder {
    FileIdentity identity;
    const BulletinFile* file = nullptr;
};

// The folders of the set's files that are published (not devices), each
// once, in the same order in every run, so that two runs that lock them never
// wait on each other in a circle.
std::vector<Folder> FoldersOf(Console& console, std::span<const BulletinFile> files) {
    std::vector<Folder> folders;
    for (const BulletinFile& file : files) {
        if (file.way == BulletinFile::Way::Device) continue;
        struct stat info {};
        if (fstat(file.folderFd, &info) != 0)
            EndRunWithIoError(console, file.name.View(), "status of its folder", errno);
        const Folder folder{IdentityOfStatus(info), &file};
        if (std::none_of(folders.begin(), folders.end(),
                         [&](const Folder& seen) { return SameFile(seen.identity, folder.identity); }))
            folders.push_back(folder);
    }
    std::sort(folders.begin(), folders.end(), [](const Folder& a, const Folder& b) {
        return a.identity.device != b.identity.device ? a.identity.device < b.identity.device
                                                      : a.identity.inode < b.identity.inode;
    });
    return folders;
}

// Runs that publish the same bulletins take turns: each holds its folders'
// locks from before its first rename until after its last, so that the
// three files are always one run's. (Where the file system has no locks the
// run goes on without.)
void LockFolders(Console& console, const std::vector<Folder>& folders) {
    for (const Folder& folder : folders) {
        int result;
        do result = flock(folder.file->folderFd, LOCK_EX);
        while (result != 0 && errno == EINTR);
        if (result != 0 && errno != ENOLCK && errno != EINVAL && errno != EOPNOTSUPP)
            EndRunWithIoError(console, folder.file->name.View(), "lock of its folder", errno);
    }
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
void OpenForRewrite(Console& console, BulletinFile& file) {
    file.targetFd = openat(file.folderFd, file.leaf.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (file.targetFd < 0) EndRunWithIoError(console, file.name.View(), "open for rewriting", errno);
}

// The complete new contents copied over the bulletin from its start, the
// rest of the old cut off, and the bulletin flushed to the disk.
void Rewrite(Console& console, BulletinFile& file) {
    std::vector<char> block(kCopyBlock);
    off_t at = 0;
    for (;;) {
        const ssize_t got = pread(file.fd, block.data(), block.size(), at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) EndRunWithIoError(console, file.name.View(), "read of its new contents", errno);
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = pwrite(file.targetFd, block.data() + done, static_cast<std::size_t>(got - done), at);
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) EndRunWithIoError(console, file.name.View(), "write", errno);
            done += put;
            at += put;
        }
    }
    if (ftruncate(file.targetFd, at) != 0) EndRunWithIoError(console, file.name.View(), "truncate", errno);
    if (fsync(file.targetFd) != 0) EndRunWithIoError(console, file.name.View(), "sync", errno);
    if (close(file.targetFd) != 0) EndRunWithIoError(console, file.name.View(), "close", errno);
    file.targetFd = -1;
}

// A new file that is not renamed over its bulletin is removed once copied.
void RemoveNewFile(BulletinFile& file) {
    unlinkat(file.folderFd, file.newName.c_str(), 0);
    ForgetUnfinishedFile(file.slot);
    file.slot = -1;
    file.newName.clear();
}

void Rename(Console& console, BulletinFile& file) {
    if (renameat(file.folderFd, file.newName.c_str(), file.folderFd, file.leaf.c_str()) != 0)
        EndRunWithIoError(console, file.name.View(), "rename", errno);
    ForgetUnfinishedFile(file.slot);
    file.slot = -1;
}

void SyncFolder(Console& console, const BulletinFile& file) {
    if (fsync(file.folderFd) != 0 && errno != EINVAL)
        EndRunWithIoError(console, file.name.View(), "sync of its folder", errno);
}

// The writing to the disk of a new file's bytes from the last start on to
// its end started, not waited for; where the file system cannot start it
// early, the fsync does it all.
WriteFault StartWriteBack(BulletinFile& file) {
    if (sync_file_range(file.fd, static_cast<off_t>(file.writtenBack), 0, SYNC_FILE_RANGE_WRITE) != 0 &&
        errno != EINVAL && errno != ENOSYS)
        return {errno, "sync"};
    file.writtenBack = file.written;
    return {};
}

}  // namespace

void EndRunOnWriteFault(Console& console, const BulletinFile& file, WriteFault fault) {
    if (fault.error != 0) EndRunWithIoError(console, file.name.View(), fault.operation, fault.error);
}

// A few MiB: far fewer calls than blocks written, and the disk kept busy
// from the first MiBs of a large bulletin on.
constexpr std::uint64_t kWriteBackStep = 2 * 1024 * 1024;

WriteFault AppendToBulletinFile(BulletinFile& file, std::string_view bytes) {
    if (const int error = WriteAll(file.fd, bytes); error != 0) return {error, "write"};
    file.written += bytes.size();
    if (file.way == BulletinFile::Way::Replace && file.written - file.writtenBack >= kWriteBackStep)
        return StartWriteBack(file);
    return {};
}

void WriteBulletinBytes(Console& console, BulletinFile& file, std::string_view bytes) {
    EndRunOnWriteFault(console, file, AppendToBulletinFile(file, bytes));
}

// Opening and publishing run once a run: marked cold, so that the compiler
// spends its inlining on the rows instead (measured: the body rows' loop
// otherwise loses some of its inlining to them).
[[gnu::cold]] std::vector<BulletinFile> OpenBulletinFiles(Console& console, const BulletinJob& job, int inputFd,
                                                          const std::vector<Str255>& more) {
    std::vector<const Str255*> names = {&job.colorPath, &job.monoPath, &job.asciiPath};
    for (const Str255& name : more) names.push_back(&name);
    std::vector<Target> targets;
    for (const Str255* name : names) targets.push_back(FindTarget(console, *name));
    GuardAgainstCollisions(console, job, inputFd, names, targets);
    std::vector<BulletinFile> files;
    for (std::size_t index = 0; index < names.size(); ++index)
        files.push_back(OpenBulletinFile(console, *names[index], targets[index]));
    return files;
}

int OpenTextFile(Console& console, const Str255& path, int moreFlags) {
    const Walked walked = WalkToFile(path.ToString(), O_PATH);
    RefuseForeignLink(console, path, walked);
    if (walked.error != 0) EndRunOnFileError(console, path, FailureReason(FileFailure::Open, walked.error));
    // A name that ends in a slash opens its folder, refused as one by the caller.
    const char* leaf = walked.leaf.empty() ? "." : walked.leaf.c_str();
    const int fd = openat(walked.folderFd, leaf, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | moreFlags);
    const int error = errno;
    close(walked.folderFd);
    if (fd < 0) EndRunOnFileError(console, path, FailureReason(FileFailure::Open, error));
    return fd;
}

void RefuseUnnamableFiles(Console& console, const BulletinJob& job) {
    const auto holdsNul = [](const Str255& name) { return name.View().find('\0') != std::string_view::npos; };
    if (holdsNul(job.inputPath)) EndRunOnFileError(console, job.inputPath, NulNameReason(job, -1));
    const std::array<const Str255*, 3> names = {&job.colorPath, &job.monoPath, &job.asciiPath};
    for (std::size_t index = 0; index < names.size(); ++index)
        if (holdsNul(*names[index]))
            EndRunOnFileError(console, *names[index],
                              NulNameReason(job, holdsNul(job.baseName) ? -1 : static_cast<int>(index)));
}

void SyncBulletinFiles(Console& console, std::span<BulletinFile> files) {
    // Each new file's writing started (not waited for) before the first
    // fsync waits, so that the later ones find their data written and the
    // journal committed.
    for (BulletinFile& file : files)
        if (file.way == BulletinFile::Way::Replace) EndRunOnWriteFault(console, file, StartWriteBack(file));
    for (BulletinFile& file : files) {
        if (file.way != BulletinFile::Way::Replace) continue;
        KeepOwnerAndMode(console, file);
        if (fsync(file.fd) != 0) EndRunWithIoError(console, file.name.View(), "sync", errno);
    }
}

[[gnu::cold]] void PublishBulletinFiles(Console& console, std::span<BulletinFile> files) {
    const std::vector<Folder> folders = FoldersOf(console, files);
    LockFolders(console, folders);
    // No signal from the first change to the last: the files change together.
    sigset_t all, previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    // Every bulletin that cannot be renamed over is found, and opened, before
    // anything changes; those are rewritten first, since a copy can fail part
    // way and a rename cannot.
    for (BulletinFile& file : files)
        if (file.way == BulletinFile::Way::Replace && !MayRenameOver(file)) OpenForRewrite(console, file);
    for (BulletinFile& file : files) {
        if (file.targetFd < 0) continue;
        Rewrite(console, file);
        if (file.way == BulletinFile::Way::Replace) RemoveNewFile(file);
    }
    for (BulletinFile& file : files)
        if (file.way == BulletinFile::Way::Replace && !file.newName.empty()) Rename(console, file);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    for (const Folder& folder : folders) SyncFolder(console, *folder.file);
    for (BulletinFile& file : files) {
        if (close(file.fd) != 0) EndRunWithIoError(console, file.name.View(), "close", errno);
        file.fd = -1;
    }
    // The folders' locks go with their last descriptors.
    for (BulletinFile& file : files) {
        if (close(file.folderFd) != 0) EndRunWithIoError(console, file.name.View(), "close of its folder", errno);
        file.folderFd = -1;
    }
}
