// The opening of the bulletin files: each name walked to its place and
// checked before anything is created, then a new file made beside each
// bulletin (or, where the folder refuses new files, a file of the run's own
// under /tmp), and the new files of killed runs cleared on the way.
#include "bulletin_files.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include "messages.h"
#include "path_walk.h"
#include "unfinished_files.h"

namespace {

// A new file's name: the prefix, a hash of the name it will replace, a random part.
// Hidden, so that a BBS file list does not offer it, and the program's by its name.
constexpr std::string_view kNewFilePrefix = ".placardsmith-";
constexpr std::size_t kHashDigits = 8;
constexpr std::size_t kRandomCharacters = 6;
constexpr int kCreateAttempts = 64;
constexpr std::string_view kRandomAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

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

struct FoundTarget {
    Target target;
    FileFault fault;
};

FileFault CannotCreate(const Str255& name, int error) {
    return Refusal(name, FailureReason(FileFailure::Create, error));
}

FileKind SpecialKind(mode_t type) {
    return type == S_IFIFO ? FileKind::Pipe : type == S_IFSOCK ? FileKind::Socket : FileKind::Device;
}

// A pipe, socket or device that is neither the running user's nor root's: in
// a folder another user may write, that user's pipe could hold the run up
// for as long as they like, or their device take what it writes.
bool IsStrangersSpecialFile(const struct stat& info) {
    const mode_t type = info.st_mode & S_IFMT;
    const bool special = type == S_IFIFO || type == S_IFSOCK || type == S_IFCHR || type == S_IFBLK;
    return special && !IsRunnersOrRoots(info.st_uid);
}

// The place of one name, or why no file may be made there.
FoundTarget FindTarget(const Str255& name) {
    const Walked walked = WalkToFile(name.ToString(), O_RDONLY);
    if (FileFault refused = ForeignLinkFault(name, walked); IsFault(refused)) return {{}, std::move(refused)};
    if (walked.error != 0) return {{}, CannotCreate(name, walked.error)};
    FoundTarget found;
    Target& target = found.target;
    target.folderFd = walked.folderFd;
    target.leaf = walked.leaf;
    struct stat folder {};
    if (walked.leaf.empty() || walked.leaf == "." || walked.leaf == "..") found.fault = CannotCreate(name, EISDIR);
    else if (walked.leaf.starts_with(kNewFilePrefix)) found.fault = Refusal(name, ReservedNameReason(kNewFilePrefix));
    else if (fstat(target.folderFd, &folder) != 0) found.fault = CannotCreate(name, errno);
    else if (fstatat(target.folderFd, target.leaf.c_str(), &target.info, AT_SYMLINK_NOFOLLOW) == 0) {
        target.exists = true;
        target.identity = IdentityOfStatus(target.info);
    } else if (errno == ENOENT) target.identity = {folder.st_dev, folder.st_ino, target.leaf, true};
    else found.fault = CannotCreate(name, errno);
    if (IsFault(found.fault) || !target.exists) return found;
    const mode_t type = target.info.st_mode & S_IFMT;
    if (type == S_IFDIR) found.fault = CannotCreate(name, EISDIR);
    else if (IsStrangersSpecialFile(target.info))
        found.fault = Refusal(name, ForeignFileReason(SpecialKind(type), walked.path, target.info.st_uid, geteuid()));
    else if (type == S_IFSOCK) found.fault = Refusal(name, SocketReason());
    return found;
}

// Nothing may destroy what the run reads or another bulletin: a bulletin
// name that leads to the text file, BULLET.CFG or another bulletin's file
// is refused before any file is created.
FileFault CollisionFault(const BulletinJob& job, int inputFd, std::span<const Str255* const> names,
                         std::span<const Target> targets) {
    struct stat info {};
    const FileIdentity input = fstat(inputFd, &info) == 0 ? IdentityOfStatus(info) : FileIdentity{};
    const FileIdentity config = stat(job.configName.c_str(), &info) == 0 ? IdentityOfStatus(info) : FileIdentity{};
    for (std::size_t index = 0; index < targets.size(); ++index) {
        const Str255& name = *names[index];
        const FileIdentity& identity = targets[index].identity;
        if (SameFile(identity, input))
            return Refusal(name, CollisionReason(Collision::TextFile, job.inputPath.View(), job, index));
        if (SameFile(identity, config))
            return Refusal(name, CollisionReason(Collision::Configuration, job.configName, job, index));
        for (std::size_t earlier = 0; earlier < index; ++earlier)
            if (SameFile(identity, targets[earlier].identity))
                return Refusal(name, CollisionReason(Collision::BulletinFile, names[earlier]->View(), job, index));
    }
    return {};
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

// The file is opened the way its target calls for; fault when it cannot be.
FileFault OpenBulletinFile(BulletinFile& file, const Target& target) {
    const Str255& name = file.name;
    file.folderFd = target.folderFd;
    file.leaf = target.leaf;
    if (!target.exists) {
        RemoveLeftovers(target);
        if (const int error = CreateNewFile(target, 0666, file); error != 0) return CannotCreate(name, error);
        file.way = BulletinFile::Way::Replace;
        return {};
    }
    // Opened for writing first in every case: a file the run may not write is
    // refused as before, and a non-blocking open never waits for a pipe's reader.
    const int existing =
        openat(target.folderFd, target.leaf.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (existing < 0 && errno == ENXIO && S_ISFIFO(target.info.st_mode)) return Refusal(name, UnreadPipeReason());
    if (existing < 0) return CannotCreate(name, errno);
    file.kept = target.info;
    file.keepsOld = true;
    if (!S_ISREG(target.info.st_mode)) {
        // A device or a pipe is written in place, and waited for when it is slow.
        file.fd = existing;
        file.way = BulletinFile::Way::Device;
        const int flags = fcntl(existing, F_GETFL);
        if (flags < 0 || fcntl(existing, F_SETFL, flags & ~O_NONBLOCK) != 0) return CannotCreate(name, errno);
        return {};
    }
    RemoveLeftovers(target);
    const int error = CreateNewFile(target, 0600, file);
    if (error == 0) {
        close(existing);
        file.way = BulletinFile::Way::Replace;
        return {};
    }
    const int anonymous = FolderRefuses(error) ? AnonymousFile() : -error;
    if (anonymous < 0) {
        close(existing);
        return CannotCreate(name, -anonymous);
    }
    file.fd = anonymous;
    file.targetFd = existing;
    file.way = BulletinFile::Way::InPlace;
    return {};
}

}  // namespace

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

FileFault UnnamableFileFault(const BulletinJob& job) {
    const auto holdsNul = [](const Str255& name) { return name.View().find('\0') != std::string_view::npos; };
    if (holdsNul(job.inputPath)) return Refusal(job.inputPath, NulNameReason(job, -1));
    const std::array<const Str255*, 3> names = {&job.colorPath, &job.monoPath, &job.asciiPath};
    for (std::size_t index = 0; index < names.size(); ++index)
        if (holdsNul(*names[index]))
            return Refusal(*names[index], NulNameReason(job, holdsNul(job.baseName) ? -1 : static_cast<int>(index)));
    return {};
}

// Opening runs once a run: marked cold, so that the compiler spends its
// inlining on the rows instead (measured: the body rows' loop otherwise
// loses some of its inlining to it).
[[gnu::cold]] OpenedFiles OpenBulletinFiles(const BulletinJob& job, int inputFd, const std::vector<Str255>& more) {
    std::vector<const Str255*> names = {&job.colorPath, &job.monoPath, &job.asciiPath};
    for (const Str255& name : more) names.push_back(&name);
    OpenedFiles opened;
    std::vector<Target> targets;
    const auto giveUp = [&](FileFault fault) {
        for (const Target& target : targets) close(target.folderFd);
        opened.fault = std::move(fault);
        return std::move(opened);
    };
    for (const Str255* name : names) {
        FoundTarget found = FindTarget(*name);
        if (found.target.folderFd >= 0) targets.push_back(found.target);
        if (IsFault(found.fault)) return giveUp(std::move(found.fault));
    }
    if (FileFault collision = CollisionFault(job, inputFd, names, targets); IsFault(collision))
        return giveUp(std::move(collision));
    for (std::size_t index = 0; index < names.size(); ++index) {
        BulletinFile& file = opened.files.emplace_back();
        file.name = *names[index];
        if (FileFault fault = OpenBulletinFile(file, targets[index]); IsFault(fault)) {
            // The folders of the targets not yet opened are closed with the files'.
            for (std::size_t later = index + 1; later < targets.size(); ++later) close(targets[later].folderFd);
            DiscardBulletinFiles(opened.files);
            opened.files.clear();
            opened.fault = std::move(fault);
            return opened;
        }
    }
    return opened;
}

void RemoveNewFile(BulletinFile& file) {
    unlinkat(file.folderFd, file.newName.c_str(), 0);
    ForgetUnfinishedFile(file.slot);
    file.slot = -1;
    file.newName.clear();
}

void DiscardBulletinFiles(std::span<BulletinFile> files) {
    for (BulletinFile& file : files) {
        if (!file.newName.empty()) RemoveNewFile(file);
        for (int* fd : {&file.fd, &file.targetFd, &file.folderFd}) {
            if (*fd >= 0) close(*fd);
            *fd = -1;
        }
    }
}
