// placardsmith-stamp FILE: writes the self-check stamp into the program file
// in place, after every link and install.
#include <cstdio>

#include "run/stamp.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: placardsmith-stamp FILE\n");
        return 2;
    }
    const std::string failed = StampExecutable(argv[1]);
    if (failed.empty()) return 0;
    std::fprintf(stderr, "placardsmith-stamp: %s: %s\n", argv[1], failed.c_str());
    return 1;
}
