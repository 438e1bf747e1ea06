// placardsmith-stamp FILE: writes the self-check stamp into the program file
// in place, after every link. placardsmith-stamp --check FILE: whether the
// stamp matches (the install's test of the installed, perhaps stripped, copy).
#include <cstdio>
#include <string_view>

#include "run/stamp.h"

int main(int argc, char** argv) {
    const bool check = argc == 3 && std::string_view(argv[1]) == "--check";
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: placardsmith-stamp [--check] FILE\n");
        return 2;
    }
    const char* file = argv[argc - 1];
    if (check) {
        if (ExecutableIsIntact(file)) return 0;
        std::fprintf(stderr, "placardsmith-stamp: %s: the stamp does not match the program\n", file);
        return 1;
    }
    const std::string failed = StampExecutable(file);
    if (failed.empty()) return 0;
    std::fprintf(stderr, "placardsmith-stamp: %s: %s\n", file, failed.c_str());
    return 1;
}
