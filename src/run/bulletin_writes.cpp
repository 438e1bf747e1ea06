// The writing of the run's files, and their writing to the disk.
#include "bulletin_writes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A few MiB: far fewer calls than blocks written, and the disk kept busy
// from the first MiBs of a large bulletin on.
constexpr std::uint64_t kWriteBackStep = 2 * 1024 * 1024;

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

// The new file takes the old one's owner and group where the run may set
// them (otherwise it stays the run's own, as a new bulletin would), and its
// permission bits; the set-id bits only with the old owner and group.
FileFault KeepOwnerAndMode(const BulletinFile& file) {
    if (!file.keepsOld) return {};
    const bool ownerKept = fchown(file.fd, file.kept.st_uid, file.kept.st_gid) == 0;
    const bool groupKept = ownerKept || fchown(file.fd, static_cast<uid_t>(-1), file.kept.st_gid) == 0;
    const mode_t mode = file.kept.st_mode & (ownerKept ? 07777 : groupKept ? 02777 : 0777);
    if (fchmod(file.fd, mode) != 0) return CallFailure(file.name, "set permissions", errno);
    return {};
}

}  // namespace

FileFault FaultOfWrite(const BulletinFile& file, WriteFault fault) {
    if (fault.error == 0) return {};
    return CallFailure(file.name, fault.operation, fault.error);
}

WriteFault AppendToBulletinFile(BulletinFile& file, std::string_view bytes) {
    if (const int error = WriteAll(file.fd, bytes); error != 0) return {error, "write"};
    file.written += bytes.size();
    if (file.way == BulletinFile::Way::Replace && file.written - file.writtenBack >= kWriteBackStep)
        return StartWriteBack(file);
    return {};
}

FileFault SyncBulletinFiles(std::span<BulletinFile> files) {
    // Each new file's writing started (not waited for) before the first
    // fsync waits, so that the later ones find their data written and the
    // journal committed.
    for (BulletinFile& file : files)
        if (file.way == BulletinFile::Way::Replace)
            if (FileFault fault = FaultOfWrite(file, StartWriteBack(file)); IsFault(fault)) return fault;
    for (BulletinFile& file : files) {
        if (file.way != BulletinFile::Way::Replace) continue;
        if (FileFault fault = KeepOwnerAndMode(file); IsFault(fault)) return fault;
        if (fsync(file.fd) != 0) return CallFailure(file.name, "sync", errno);
    }
    return {};
}
