// The self-check of the running program.
#pragma once

#include "console/console.h"

// Checks the running executable; on a mismatch erases it and shows the
// notice, then ends the run (kExitAltered).
void CheckOwnExecutable(Console& console);
