// The bulletin files, replaced whole or not at all: each written into a new
// file beside the one it replaces, and only when all three are complete and
// on the disk renamed onto their names. Before that, any failure or signal
// removes the new files and leaves the old bulletins as they were.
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
constexpr std::string_view kRandomAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The path a bulletin name leads to once every link on the way is followed;
// the last one may not exist yet (a dangling link is its target's name).
struct Followed {
    int error = 0;
    std::string path;
};

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

Followed FollowLinks(std::string path) {
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0) return {errno == ENOENT ? 0 : errno, path};
        if (!S_ISLNK(info.st_mode)) return {0, path};
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length < 0) return {errno, path};
        if (static_cast<std::size_t>(length) >= target.size()) return {ENAMETOOLONG, path};
        target.resize(static_cast<std::size_t>(length));
        path = target.front() == '/' ? target : FolderOf(path) + "/" + target;
    }
    return {ELOOP, path};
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
    EndRunOnFileError(console, name, FailureReason("cannot be created", error));
}

Target FindTarget(Console& console, const Str255& name) {
    const Followed followed = FollowLinks(name.ToString());
    if (followed.error != 0) CannotCreate(console, name, followed.error);
    Target target;
    const std::size_t slash = followed.path.find_last_of('/');
    target.leaf = slash == std::string::npos ? followed.path : followed.path.substr(slash + 1);
    if (target.leaf.empty() || target.leaf == "." || target.leaf == "..") CannotCreate(console, name, EISDIR);
    if (target.leaf.starts_with(kNewFilePrefix)) EndRunOnFileError(console, name, ReservedNameReason(kNewFilePrefix));
    target.folderFd = open(FolderOf(followed.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (target.folderFd < 0) CannotCreate(console, name, errno);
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
    const FileIdentity config =
        stat(std::string(kConfigFileName).c_str(), &info) == 0 ? IdentityOfStatus(info) : FileIdentity{};
    for (std::size_t index = 0; index < targets.size(); ++index) {
        const Str255& name = *names[index];
        const FileIdentity& identity = targets[index].identity;
        if (SameFile(identity, input))
            EndRunOnFileError(console, name, CollisionReason(Collision::TextFile, job.inputPath.View(), job, index));
        if (SameFile(identity, config))
            EndRunOnFileError(console, name, CollisionReason(Collision::Configuration, kConfigFileName, job, index));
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

// The new files that a run killed outright (SIGKILL, a power cut) left beside
// this bulletin. One that a running run still holds is locked and stays.
void RemoveLeftovers(const Target& target) {
    const int listFd = openat(target.folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return;
    DIR* folder = fdopendir(listFd);
    if (folder == nullptr) {
        close(listFd);
        return;
    }
    const std::string stem = NewFileStem(target.leaf);
    const std::size_t length = stem.size() + kRandomCharacters;
    while (const dirent* entry = readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name.size() != length || !name.starts_with(stem)) continue;
        const int fd =
            openat(target.folderFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        struct stat opened {};
        struct stat named {};
        if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(target.folderFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            unlinkat(target.folderFd, entry->d_name, 0);
        close(fd);
    }
    closedir(folder);
}

// A new file beside the target, created exclusively, never through a link,
// locked for as long as the run holds it, and noted for removal; the error
// number when it cannot be made.
int CreateNewFile(const Target& target, mode_t mode, BulletinFile& file) {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const std::string name = NewFileName(target.leaf);
        const int fd = openat(target.folderFd, name.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return errno;
        // Locked by a run cleaning up after a killed one, which will remove it: another name.
        // (Where the file system has no locks the file is written unlocked.)
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            close(fd);
            continue;
        }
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
    if (!FolderRefuses(error)) {
        close(existing);
        CannotCreate(console, name, error);
    }
    file.fd = existing;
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

void SyncFolder(Console& console, const BulletinFile& file) {
    if (fsync(file.folderFd) != 0 && errno != EINVAL)
        EndRunWithIoError(console, file.name.View(), "sync of its folder", errno);
}

}  // namespace

std::array<BulletinFile, 3> OpenBulletinFiles(Console& console, const BulletinJob& job, int inputFd) {
    const std::array<const Str255*, 3> names = {&job.colorPath, &job.monoPath, &job.asciiPath};
    std::array<Target, 3> targets;
    for (std::size_t index = 0; index < names.size(); ++index) targets[index] = FindTarget(console, *names[index]);
    GuardAgainstCollisions(console, job, inputFd, names, targets);
    std::array<BulletinFile, 3> files;
    for (std::size_t index = 0; index < names.size(); ++index)
        files[index] = OpenBulletinFile(console, *names[index], targets[index]);
    // Only now, with all three open, is a file written in place emptied.
    EmptyFilesWrittenInPlace(console, files);
    return files;
}

std::vector<BulletinFile> OpenMoreFiles(Console& console, const BulletinJob& job, int inputFd,
                                        const std::vector<Str255>& names) {
    std::vector<const Str255*> all = {&job.colorPath, &job.monoPath, &job.asciiPath};
    for (const Str255& name : names) all.push_back(&name);
    std::vector<Target> targets;
    for (const Str255* name : all) targets.push_back(FindTarget(console, *name));
    GuardAgainstCollisions(console, job, inputFd, all, targets);
    // The bulletin files' own places are found again when they are opened.
    for (std::size_t index = 0; index < 3; ++index) close(targets[index].folderFd);
    std::vector<BulletinFile> files;
    for (std::size_t index = 3; index < all.size(); ++index)
        files.push_back(OpenBulletinFile(console, *all[index], targets[index]));
    return files;
}

void EmptyFilesWrittenInPlace(Console& console, std::span<BulletinFile> files) {
    for (const BulletinFile& file : files)
        if (file.way == BulletinFile::Way::InPlace && ftruncate(file.fd, 0) != 0)
            EndRunWithIoError(console, file.name.View(), "truncate", errno);
}

void FinishBulletinFile(Console& console, BulletinFile& file) {
    if (file.way == BulletinFile::Way::Replace) KeepOwnerAndMode(console, file);
    if (file.way != BulletinFile::Way::Device && fsync(file.fd) != 0)
        EndRunWithIoError(console, file.name.View(), "sync", errno);
    if (close(file.fd) != 0) EndRunWithIoError(console, file.name.View(), "close", errno);
    file.fd = -1;
}

void PublishBulletinFiles(Console& console, std::span<BulletinFile> files) {
    // No signal between the renames: the three bulletins change together.
    sigset_t all, previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    for (BulletinFile& file : files) {
        if (file.way != BulletinFile::Way::Replace) continue;
        if (renameat(file.folderFd, file.newName.c_str(), file.folderFd, file.leaf.c_str()) != 0)
            EndRunWithIoError(console, file.name.View(), "rename", errno);
        ForgetUnfinishedFile(file.slot);
        file.slot = -1;
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    std::vector<FileIdentity> synced;
    for (const BulletinFile& file : files) {
        if (file.way != BulletinFile::Way::Replace) continue;
        struct stat folder {};
        if (fstat(file.folderFd, &folder) != 0)
            EndRunWithIoError(console, file.name.View(), "status of its folder", errno);
        const FileIdentity identity = IdentityOfStatus(folder);
        if (std::any_of(synced.begin(), synced.end(),
                        [&](const FileIdentity& done) { return SameFile(done, identity); }))
            continue;
        SyncFolder(console, file);
        synced.push_back(identity);
    }
    for (BulletinFile& file : files) {
        if (close(file.folderFd) != 0) EndRunWithIoError(console, file.name.View(), "close of its folder", errno);
        file.folderFd = -1;
    }
}
