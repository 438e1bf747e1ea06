// reader-alone FILE [ROUNDS]: every line of FILE through NextTextLineView,
// as the pipeline reads the text (its encoding found, tabs expanded), ROUNDS
// times (default 1), and nothing else: the line reader's own cost, for
// callgrind or a clock, with and without one of its fast paths. Prints a sum
// of the lines read, so that two builds can be seen to read them alike.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

#include "text/text.h"

namespace {

// The sum of one reading of the file; false when it could not be read.
bool ReadOnce(const char* path, unsigned long& sum) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    TextReader reader = ReaderForFile(fd, {.encoding = TextEncoding::Detect, .expandTabs = true});
    Str255 scratch;
    std::string_view line;
    ReadStatus status;
    while ((status = NextTextLineView(reader, scratch, line)) == ReadStatus::Line) {
        const unsigned first = line.empty() ? 0 : static_cast<unsigned char>(line.front());
        sum = sum * 31 + line.size() + first + static_cast<unsigned>(reader.unknownInLine) + reader.lineCut;
    }
    if (status == ReadStatus::Error) errno = reader.error;
    return close(fd) == 0 && status == ReadStatus::End;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc == 3 ? std::atoi(argv[2]) : 1;
    if (argc < 2 || argc > 3 || rounds < 1) {
        std::fputs("usage: reader-alone FILE [ROUNDS]\n", stderr);
        return 2;
    }
    unsigned long sum = 0;
    for (int round = 0; round < rounds; ++round) {
        if (!ReadOnce(argv[1], sum)) {
            std::fprintf(stderr, "reader-alone: %s: %s\n", argv[1], std::strerror(errno));
            return 1;
        }
    }
    std::printf("%lu\n", sum);
    return 0;
}
