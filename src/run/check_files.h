// Checking display files for what BBS callers would see go wrong.
#pragma once

#include <string_view>
#include <vector>

#include "console/console.h"
#include "text/text.h"

// Checks each file, read in pieces and never drawn, its findings on standard
// output, then ends the run: 0 when no file has a warning, 1 when one has,
// 252 when a file could not be read (its reason on standard error, the other
// files checked all the same). The configuration file (configName:
// BULLET.CFG, when the current folder holds one, or the file -c names)
// gives the plain and mono suffixes (read as encoding says).
[[noreturn]] void CheckFiles(Console& console, const std::vector<std::string_view>& paths, std::string_view configName,
                             TextEncoding encoding);
