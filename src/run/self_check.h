// The self-check of the running program.
#pragma once

#include <string>
#include <sys/stat.h>

#include "console/console.h"

// Checks the running executable; on a mismatch erases it and shows the
// notice, then ends the run (kExitAltered).
void CheckOwnExecutable(Console& console);

// Erases the file named path (absolute) only while that name leads to the
// regular file checked, not to a link to it nor to a file put in its place:
// the folder is opened first and the name is looked up and removed in it.
// What remains is the moment between that look-up and the removal, in which
// someone who may write the folder could still put another file there.
bool EraseCheckedFile(const std::string& path, const struct stat& checked);
