// The bulletin files, replaced whole or not at all: each written into a new
// file beside the one it replaces, and only when all of them are complete and
// on the disk put in place together (run/publish.h). Here: the files opened,
// the new ones made, the leftovers of killed runs cleared.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "file_fault.h"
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
// bulletin name or a suffix) is refused before any file is opened.
FileFault UnnamableFileFault(const BulletinJob& job);

// The colour, mono and plain bulletin files opened for writing, in that
// order, then the more files of the run beside them (its web copy), after
// every name was checked against the text file, BULLET.CFG and the others;
// on a fault, before any file is created or with the files made so far
// discarded.
struct OpenedFiles {
    std::vector<BulletinFile> files;
    FileFault fault;
};
OpenedFiles OpenBulletinFiles(const BulletinJob& job, int inputFd, const std::vector<Str255>& more);

// A fresh name of the shape of the bulletin's new files, in its folder:
// hidden, the program's by its name, and known to the bulletin's next run as
// a leftover of its own.
std::string NewFileName(std::string_view leaf);

// A new file that is not renamed over its bulletin removed (once copied, or
// given up): its name, and its note as unfinished.
void RemoveNewFile(BulletinFile& file);
// Files given up: every new file removed and every descriptor closed; the
// bulletins they were to replace are left as they are.
void DiscardBulletinFiles(std::span<BulletinFile> files);
