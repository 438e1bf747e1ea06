// BULLET.CFG: the eleven values that stay the same from job to job.
#pragma once

#include <optional>

#include "text/text.h"

struct Console;

struct BulletinConfig {
    int backgroundColor = 0;  // 0-7
    int frameColor = 0;       // 0-15
    int textColor = 0;        // 0-15
    int highlightColor = 0;   // 0-15
    Str255 colorSuffix;
    Str255 monoSuffix;
    Str255 asciiSuffix;
    int borderStyle = 1;  // 1-4 once read; 0 in the file draws one at random
    Str255 boardName;
    Str255 sysopName;
    Str255 scrollStopText;
};

// A numeric line: leading blanks, an optional sign, decimal digits or "$" and
// hexadecimal digits, nothing after them; the value must lie in 0..maximum.
std::optional<int> ParseConfigNumber(const Str255& line, int maximum);

// The outcome of reading the eleven lines from a reader.
struct ConfigParse {
    BulletinConfig config;
    int badLine = 0;  // 1-based number of the first invalid line; 0 when all are valid
    int readError = 0;  // errno of a failed read; 0 when reading succeeded
};

// Reads and checks the lines in file order, stopping at the first invalid one
// or at a read error. A border style of 0 is left as 0 here.
ConfigParse ParseConfig(DosTextReader& reader);

// Fills the configuration from BULLET.CFG in the current directory; on any
// error it shows the error's screen and ends the run. A style of 0 becomes a
// random choice of 1-4.
BulletinConfig ReadConfig(Console& console);
