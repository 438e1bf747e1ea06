// What the run's own files share.
#pragma once

#include <string_view>

#include "console/console.h"
#include "text/text.h"

// The file error screen naming the file, then the end of the run
// (kExitFileError) with "NAME: reason" on standard error.
[[noreturn]] void EndRunOnFileError(Console& console, const Str255& name, std::string_view reason);
// Checks the running executable; on a mismatch erases it and shows the
// notice, then ends the run (kExitAltered).
void CheckOwnExecutable(Console& console);
