// Viewing files as a BBS caller's terminal draws them.
#pragma once

#include <string_view>
#include <vector>

#include "console/console.h"

// Shows each file as a caller's terminal draws it, then ends the run: 0, or
// 252 when a file could not be read (its reason on standard error, the other
// files shown all the same).
[[noreturn]] void ViewFiles(Console& console, const std::vector<std::string_view>& paths);
