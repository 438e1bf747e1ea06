// Viewing bulletins and ANSI files: each one as a BBS caller's DOS terminal
// draws it, paged on the terminal or as coloured text where there is none,
// read in pieces as it is shown, so that a file of any length (or one that
// never ends) costs no more memory than a short one.
#include <cerrno>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "compose/compose.h"
#include "endings.h"
#include "messages.h"
#include "reading.h"
#include "run/run.h"
#include "view.h"

namespace {

constexpr std::size_t kPieceBytes = 64 * 1024;
constexpr std::size_t kSauceBytes = 128;  // a SAUCE record, at the very end of its file

// A file as it is read: what a DOS terminal draws of it ends at its first Ctrl-Z.
struct ViewedFile {
    int fd = -1;
    // Not zeroed first: the read fills what is used of it, and no page is
    // made for what a short file leaves unread.
    std::unique_ptr<char[]> piece;
    bool ended = false;
    std::string failure;  // why it could not be read; empty while it can
};

ViewedFile OpenViewed(const std::string& path) {
    ViewedFile file;
    file.fd = OpenAsCatDoes(path);
    if (file.fd < 0) file.failure = FailureReason(FileFailure::Open, errno);
    return file;
}

// The next piece of what the file draws; empty at its end, at its Ctrl-Z or
// once a read failed.
std::string_view NextPiece(ViewedFile& file) {
    if (file.ended) return {};
    if (!file.piece) file.piece = std::make_unique_for_overwrite<char[]>(kPieceBytes);
    const ssize_t got = ReadWaiting(file.fd, file.piece.get(), kPieceBytes);
    if (got <= 0) {
        if (got < 0) file.failure = FailureReason(FileFailure::Read, errno);
        file.ended = true;
        return {};
    }
    std::string_view piece(file.piece.get(), static_cast<std::size_t>(got));
    if (const std::size_t ctrlZ = piece.find(static_cast<char>(kCtrlZ)); ctrlZ != std::string_view::npos) {
        file.ended = true;
        piece = piece.substr(0, ctrlZ);
    }
    return piece;
}

// The SAUCE record at the end of a regular file, read before the file is
// shown; a pipe has none to read in advance.
SauceInfo SauceOf(ViewedFile& file) {
    struct stat status {};
    if (fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < static_cast<off_t>(kSauceBytes))
        return {};
    std::string record(kSauceBytes, '\0');
    const ssize_t got = pread(file.fd, record.data(), record.size(), status.st_size - static_cast<off_t>(kSauceBytes));
    if (got < 0) file.failure = FailureReason(FileFailure::Read, errno);
    return got == static_cast<ssize_t>(kSauceBytes) ? FindSauce(record) : SauceInfo{};
}

// Shows one opened file; Quit when q or Esc ended the viewing. Paged, a file
// that another follows ends on a prompt of its own.
ViewEnd ShowFile(Console& console, ViewedFile& file, std::string_view path, const SauceInfo& sauce, bool last) {
    const ViewPieces next = [&file] { return NextPiece(file); };
    if (DrawsOnHost(console))
        return ViewPaged(console, next, ViewPromptOf(path, sauce, false),
                         last ? std::nullopt : std::optional(ViewPromptOf(path, sauce, true)));
    WriteDrawnRows(next, [&console](std::string_view text) {
        if (const int error = WriteAll(STDOUT_FILENO, text); error != 0)
            EndRunWithIoError(console, "standard output", "write", error);
    });
    return ViewEnd::Finished;
}

}  // namespace

std::string PageFormOfName(std::string_view name) {
    const std::string printable = PrintableName(name);
    std::string shown;
    for (std::string_view rest = printable; !rest.empty();) {
        const Utf8Char character = NextUtf8(rest);
        if (character.codePoint < 0x80) shown += rest.front();
        else shown += Cp437Form(static_cast<char32_t>(character.codePoint));
        rest.remove_prefix(character.length);
    }
    return shown;
}

std::string PageFormOfSauce(std::string_view field) {
    std::string shown(field);
    for (char& character : shown) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte < 0x20 || byte == kDelete) character = '?';
    }
    return shown;
}

ViewPrompt ViewPromptOf(std::string_view path, const SauceInfo& sauce, bool end) {
    ViewPrompt prompt;
    prompt.lead = end ? "End of " : "";
    prompt.name = PageFormOfName(path);
    if (!sauce.title.empty()) prompt.detail += " \"" + PageFormOfSauce(sauce.title) + "\"";
    if (!sauce.author.empty()) prompt.detail += " by " + PageFormOfSauce(sauce.author);
    prompt.keys = end ? " -- any key: next file, q: stop" : " -- any key: more, q: stop";
    return prompt;
}

void ViewFiles(Console& console, const std::vector<std::string_view>& paths) {
    std::vector<std::string> failures;
    for (std::size_t index = 0; index < paths.size(); ++index) {
        const std::string_view path = paths[index];
        ViewedFile file = OpenViewed(std::string(path));
        const bool last = index + 1 == paths.size();
        const SauceInfo sauce = file.failure.empty() ? SauceOf(file) : SauceInfo{};
        const ViewEnd end = file.failure.empty() ? ShowFile(console, file, path, sauce, last) : ViewEnd::Finished;
        if (file.fd >= 0 && close(file.fd) != 0 && file.failure.empty())
            file.failure = FailureReason(FileFailure::Close, errno);
        if (!file.failure.empty()) failures.push_back(PrintableName(path) + ": " + file.failure);
        if (end == ViewEnd::Quit) break;
    }
    EndRunWithMessages(console, failures.empty() ? kExitNormal : kExitFileError, failures);
}
