// The bulletin files, replaced whole or not at all.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "console/console.h"
#include "run/run.h"
#include "text/text.h"

// A bulletin file being written: a new file beside the one it replaces
// (Replace), a file of its own under /tmp when the folder refuses new files,
// copied into the existing file once complete (InPlace), or a device or pipe
// (Device). A new file stays open, and so locked, until it is published.
struct BulletinFile {
    enum class Way { Replace, InPlace, Device };
    Str255 name;  // as the job names it
    Way way = Way::Replace;
    int fd = -1;            // where the rows are written
    int folderFd = -1;      // the folder of the file it replaces, links followed
    std::string leaf;       // that file's name in its folder
    std::string newName;    // Replace: the new file's name in the same folder
    int slot = -1;          // Replace: its note as an unfinished file
    int targetFd = -1;      // the existing file, when it is rewritten in place
    bool keepsOld = false;  // there was a file; kept holds its status
    struct stat kept {};
    std::uint64_t written = 0;      // bytes written into fd
    std::uint64_t writtenBack = 0;  // Replace: those of them whose writing to the disk was started
};

// A name that no file can have (a NUL byte in the text file's name, the
// bulletin name or a suffix) ends the run (file error screen) before any file
// is opened.
void RefuseUnnamableFiles(Console& console, const BulletinJob& job);

// The text file (or the configuration file) opened for reading, with the
// more flags given, its name walked as a bulletin file's is: a link that is
// neither the running user's nor root's is refused (file error screen),
// since another user's link could show any file the run may read in a
// bulletin.
int OpenTextFile(Console& console, const Str255& path, int moreFlags = 0);
// The colour, mono and plain bulletin files opened for writing, in that
// order, then the more files of the run beside them (its web copy), after
// every name was checked against the text file, BULLET.CFG and the others;
// ends the run (file error screen) on any fault, before any file is created.
std::vector<BulletinFile> OpenBulletinFiles(Console& console, const BulletinJob& job, int inputFd,
                                            const std::vector<Str255>& more);
// A write that failed: its error number and what failed ("write", or "sync"
// when the writing to the disk could not be started); error 0 when none did.
struct WriteFault {
    int error = 0;
    const char* operation = "";
};
// Bytes at the end of a bulletin file, all written. Each time a new file
// holds a few more MiB, their writing to the disk is started, not waited
// for, so that the disk works while the rows are made and the sync at the
// end finds little left to do. Touches nothing but the file, so that the web
// page's thread may call it.
WriteFault AppendToBulletinFile(BulletinFile& file, std::string_view bytes);
// A fault of AppendToBulletinFile's ends the run (write error screen).
void EndRunOnWriteFault(Console& console, const BulletinFile& file, WriteFault fault);
// AppendToBulletinFile, a fault ending the run.
void WriteBulletinBytes(Console& console, BulletinFile& file, std::string_view bytes);
// All of a run's files written: each one's permission bits and owner kept,
// and all flushed to the disk together; still open.
void SyncBulletinFiles(Console& console, std::span<BulletinFile> files);
// One run's set at a time, under a lock on each folder: every new file
// renamed onto its name (in the order given: the bulletins, then the web
// copy), or copied into it where the folder lets the run write the file but
// not rename over it; then the folders synced and everything closed.
void PublishBulletinFiles(Console& console, std::span<BulletinFile> files);
