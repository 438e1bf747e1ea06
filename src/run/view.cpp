// Viewing bulletins and ANSI files: each one as a BBS caller's DOS terminal
// draws it, paged on the terminal or as coloured text where there is none.
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "compose/compose.h"
#include "endings.h"
#include "messages.h"
#include "run/run.h"
#include "view.h"

namespace {

struct WholeFile {
    std::string bytes;
    std::string failure;  // why it could not be read; empty when it was
};

WholeFile ReadWholeFile(const std::string& path) {
    WholeFile file;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return {{}, FailureReason("cannot be opened", errno)};
    if (const int error = ReadAll(fd, file.bytes); error != 0) file = {{}, FailureReason("cannot be read", error)};
    if (close(fd) != 0 && file.failure.empty()) file = {{}, FailureReason("cannot be closed", errno)};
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
        if (!file.failure.empty()) {
            failures.push_back(PrintableName(path) + ": " + file.failure);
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
