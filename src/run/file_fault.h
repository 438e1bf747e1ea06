// What stops the run's work on one of its files, handed back to the run,
// which ends on it in one place (EndRunOnFileFault, run/endings.h): a file
// the run cannot make or may not touch (the file error screen, exit code
// kExitFileError, "NAME: reason" on standard error), or a call that failed
// (its error number is the exit code).
#pragma once

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/text.h"

struct FileFault {
    Str255 name;                 // the file, as the job names it
    std::string refusal;         // why the file is refused; empty for a failed call
    int error = 0;               // the failed call's error number
    std::string_view operation;  // and what it was ("rename", "sync of its folder")
    // A failed call after which not all that the run had changed could be
    // put back: a line for each file that holds what the run wrote.
    std::vector<std::string> notPutBack;
};

inline bool IsFault(const FileFault& fault) { return !fault.refusal.empty() || fault.error != 0; }

inline FileFault Refusal(const Str255& name, std::string reason) { return {name, std::move(reason), 0, {}, {}}; }

// An error number that is not one (0 or less) stands for EIO, the
// input/output error: a failed call always ends the run with a failure.
inline FileFault CallFailure(const Str255& name, std::string_view operation, int error) {
    return {name, {}, error > 0 ? error : EIO, operation, {}};
}
