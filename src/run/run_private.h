// What the run's own files share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "console/console.h"
#include "text/text.h"

// The command line: the options before the text file name ("--" ends them),
// then the text file name and what follows it.
struct Arguments {
    bool help = false;
    bool version = false;
    bool batch = false;
    bool view = false;
    std::vector<std::string_view> operands;  // TEXTFILE [Y] and any further ones
    std::string fault;  // why the command line cannot be run; empty when it can
};
Arguments ParseArguments(int argc, char** argv);
// The text of --help, every option in it.
std::string UsageText();

// Shows each file as a caller's terminal draws it, then ends the run: 0, or
// 252 when a file could not be read (its reason on standard error, the other
// files shown all the same).
[[noreturn]] void ViewFiles(Console& console, const std::vector<std::string_view>& paths);

// The reasons, in plain words, that follow a file's name on standard error.
std::string FileCheckReason(const FileCheck& found);
std::string BadLineReason(const ConfigOutcome& outcome);
std::string AlteredReason(bool removed);

// The file error screen naming the file, then the end of the run
// (kExitFileError) with "NAME: reason" on standard error.
[[noreturn]] void EndRunOnFileError(Console& console, const Str255& name, std::string_view reason);
// Checks the running executable; on a mismatch erases it and shows the
// notice, then ends the run (kExitAltered).
void CheckOwnExecutable(Console& console);
