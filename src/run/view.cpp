// Viewing bulletins and ANSI files: each one as a BBS caller's DOS terminal
// draws it, paged on the terminal or as coloured text where there is none.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "compose/compose.h"
#include "run_private.h"

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

struct WholeFile {
    std::string bytes;
    int error = 0;  // the error number of a failed open, read or close
    const char* failed = "";
};

WholeFile ReadWholeFile(const std::string& path) {
    WholeFile file;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return {{}, errno, "cannot be opened"};
    std::string chunk(kReadChunk, '\0');
    for (;;) {
        const ssize_t got = read(fd, chunk.data(), chunk.size());
        if (got > 0) file.bytes.append(chunk, 0, static_cast<std::size_t>(got));
        else if (got == 0) break;
        else if (errno != EINTR) {
            file = {{}, errno, "cannot be read"};
            break;
        }
    }
    if (close(fd) != 0 && file.error == 0) file = {{}, errno, "cannot be closed"};
    return file;
}

// What a DOS terminal draws of a file: everything before its first Ctrl-Z.
std::string_view DrawnPart(std::string_view bytes) { return bytes.substr(0, bytes.find(static_cast<char>(kCtrlZ))); }

// The file's name and, from its SAUCE record, its title and author.
std::string Label(std::string_view path, const SauceInfo& sauce) {
    std::string label = PrintableName(path);
    if (!sauce.title.empty()) label += " \"" + PrintableName(sauce.title) + "\"";
    if (!sauce.author.empty()) label += " by " + PrintableName(sauce.author);
    return label;
}

}  // namespace

void ViewFiles(Console& console, const std::vector<std::string_view>& paths) {
    std::vector<std::string> failures;
    int exitCode = kExitNormal;
    for (std::size_t index = 0; index < paths.size(); ++index) {
        const std::string_view path = paths[index];
        const WholeFile file = ReadWholeFile(std::string(path));
        if (file.error != 0) {
            failures.push_back(PrintableName(path) + ": " + file.failed + ": " + std::strerror(file.error));
            exitCode = kExitFileError;
            continue;
        }
        const std::string label = Label(path, FindSauce(file.bytes));
        if (!DrawsOnHost(console)) {
            if (const int error = WriteAll(STDOUT_FILENO, DrawnRowsText(DrawnPart(file.bytes))); error != 0)
                EndRunWithIoError(console, "standard output", "write", error);
            continue;
        }
        if (ViewPaged(console, DrawnPart(file.bytes), label + " -- any key: more, q: stop") == ViewEnd::Quit) break;
        const bool last = index + 1 == paths.size();
        if (!last && !PauseBetweenFiles(console, "End of " + label + " -- any key: next file, q: stop")) break;
    }
    EndRunWithMessages(console, exitCode, failures);
}
