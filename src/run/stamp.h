// The self-check's stamp, apart from the run so that the stamping tool needs
// nothing else: placardsmith-stamp writes it into the program after every
// link and install, and the program checks it over its own file at start.
#pragma once

#include <string>

// The outcome of checking an open file; error is set when it could not be read.
struct StampCheck {
    int error = 0;
    bool intact = false;
};

StampCheck CheckStampOfFile(int fd);
// Whether the executable file at path carries a stamp that matches its contents.
bool ExecutableIsIntact(const std::string& path);
// Writes the stamp into the executable file at path, in place (stamping a
// stamped file again gives the same stamp); empty when it succeeded,
// otherwise what failed.
std::string StampExecutable(const std::string& path);
