// The bulletin files, replaced whole or not at all.
#pragma once

#include <array>
#include <span>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "console/console.h"
#include "run/run.h"
#include "text/text.h"

// A bulletin file being written: a new file beside the one it replaces
// (Replace), the existing file itself when its folder refuses new files
// (InPlace), or a device or pipe (Device).
struct BulletinFile {
    enum class Way { Replace, InPlace, Device };
    Str255 name;  // as the job names it
    Way way = Way::Replace;
    int fd = -1;
    int folderFd = -1;      // the folder of the file it replaces, links followed
    std::string leaf;       // that file's name in its folder
    std::string newName;    // Replace: the new file's name in the same folder
    int slot = -1;          // Replace: its note as an unfinished file
    bool keepsOld = false;  // there was a file; kept holds its status
    struct stat kept {};
};

// The colour, mono and plain bulletin files opened for writing, after every
// name was checked against the text file, BULLET.CFG and the others; ends
// the run (file error screen) on any fault, before any file is created.
std::array<BulletinFile, 3> OpenBulletinFiles(Console& console, const BulletinJob& job, int inputFd);
// More files of the run beside the bulletins (the web copy), opened before
// them as they are opened, after the same checks, the bulletin files' names
// among those they may not lead to; one written in place is not emptied yet.
std::vector<BulletinFile> OpenMoreFiles(Console& console, const BulletinJob& job, int inputFd,
                                        const std::vector<Str255>& names);
// The files written in place emptied, once every file of the run is open.
void EmptyFilesWrittenInPlace(Console& console, std::span<BulletinFile> files);
// All written: permission bits and owner kept, flushed to the disk, closed.
void FinishBulletinFile(Console& console, BulletinFile& file);
// Every new file renamed onto its name, then the folders synced.
void PublishBulletinFiles(Console& console, std::span<BulletinFile> files);
