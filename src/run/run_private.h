// What the run's own files share.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "config/config.h"
#include "console/console.h"
#include "run/run.h"
#include "text/text.h"

// The command line: the options before the text file name ("--" ends them),
// then the text file name and what follows it.
struct Arguments {
    bool help = false;
    bool version = false;
    bool batch = false;
    bool view = false;
    bool cp437 = false;
    bool sauce = false;
    std::vector<std::string_view> operands;  // TEXTFILE [Y] and any further ones
    std::string fault;                       // why the command line cannot be run; empty when it can
};
Arguments ParseArguments(int argc, char** argv);
// The text of --help, every option in it.
std::string UsageText();

// Shows each file as a caller's terminal draws it, then ends the run: 0, or
// 252 when a file could not be read (its reason on standard error, the other
// files shown all the same).
[[noreturn]] void ViewFiles(Console& console, const std::vector<std::string_view>& paths);

// The reasons, in plain words, that follow a file's name on standard error.
// What was being done, then the operating system's reason for its failure, in its words.
std::string FailureReason(std::string_view doing, int error);
std::string FileCheckReason(const FileCheck& found);
std::string BadLineReason(const ConfigOutcome& outcome);
std::string AlteredReason(bool removed);

// The file error screen naming the file, then the end of the run
// (kExitFileError) with "NAME: reason" on standard error.
[[noreturn]] void EndRunOnFileError(Console& console, const Str255& name, std::string_view reason);
// Checks the running executable; on a mismatch erases it and shows the
// notice, then ends the run (kExitAltered).
void CheckOwnExecutable(Console& console);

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
// All written: permission bits and owner kept, flushed to the disk, closed.
void FinishBulletinFile(Console& console, BulletinFile& file);
// Every new file renamed onto its bulletin name, then the folders synced.
void PublishBulletinFiles(Console& console, std::array<BulletinFile, 3>& files);
