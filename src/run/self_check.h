// The self-check of the running program.
#pragma once

#include <string>
#include <sys/stat.h>

#include "console/console.h"

// Checks the running executable; on a mismatch erases it and shows the
// notice, then ends the run (kExitAltered).
void CheckOwnExecutable(Console& console);

// What became of the file judged altered.
enum class Erasure {
    Removed,
    Kept,       // still there: the folder may not be written, or the name no longer led to a file
    Replaced,   // another file had taken its name since it was judged; that file was left there
    MovedAside  // as Replaced, but that file could not be put back, a further one having taken the name
};
struct EraseOutcome {
    Erasure erasure = Erasure::Kept;
    std::string asideName;  // MovedAside: where the file that had taken the name now is
};

// Erases the file named path (absolute) only if it is the regular file
// checked, not a link to it nor a file put in its place since: whatever the
// name leads to is first moved aside to a new name in the same folder, and
// removed there only if it is the file checked; any other file is put back.
// No one else knows the new name, so no file renamed to the old name can be
// the one removed.
EraseOutcome EraseCheckedFile(const std::string& path, const struct stat& checked);
