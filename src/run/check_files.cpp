// Checking display files: each one read as cat reads it, in pieces, so that
// a file of any length costs no more memory than a short one, up to the
// largest a display file may be; its findings on standard output, one line
// each, as compilers write theirs.
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "check/check.h"
#include "check_files.h"
#include "endings.h"
#include "messages.h"
#include "path_walk.h"
#include "reading.h"
#include "run/run.h"

namespace {

constexpr std::size_t kPieceBytes = 64 * 1024;

// The plain and mono suffixes of the configuration file (BULLET.CFG in the
// current folder, or the one -c names), its name walked as a run walks it;
// none when the current folder has no BULLET.CFG, and none, with a message
// why, when the file cannot be read whole.
MeaningSuffixes SuffixesOfConfig(std::string_view configName, TextEncoding encoding,
                                 std::vector<std::string>& messages) {
    struct stat named {};
    if (configName == kConfigFileName && lstat(std::string(configName).c_str(), &named) != 0 && errno == ENOENT)
        return {};
    const OpenedText opened = OpenTextFile(Str255(configName), O_NONBLOCK);
    if (IsFault(opened.fault)) {
        const std::string why =
            opened.fault.refusal.empty() ? FailureReason(FileFailure::Open, opened.fault.error) : opened.fault.refusal;
        messages.push_back(ConfigNotOpenedMessage(configName, why));
        return {};
    }
    const ConfigOutcome read = ReadConfig(opened.fd, kBorderStyleCount, encoding);
    if (read.problem == ConfigProblem::None)
        return {read.config.monoSuffix.ToString(), read.config.asciiSuffix.ToString()};
    messages.push_back(ConfigNotUsedMessage(configName, read));
    return {};
}

// A file's findings, or why it could not be checked.
struct Checked {
    std::vector<Finding> findings;
    std::string failure;
};

// Reads the opened file through the check; the failure's reason, or empty.
std::string ReadThrough(int fd, DisplayCheck& check) {
    struct stat status {};
    if (fstat(fd, &status) != 0) return FailureReason(FileFailure::Read, errno);
    const bool regular = S_ISREG(status.st_mode);
    if (regular && static_cast<std::uint64_t>(status.st_size) > kLargestCheckedFile) return TooLargeToCheckReason(true);
    std::string piece(kPieceBytes, '\0');
    for (std::uint64_t total = 0;;) {
        const ssize_t got = ReadWaiting(fd, piece.data(), piece.size());
        if (got < 0) return FailureReason(FileFailure::Read, errno);
        if (got == 0) return {};
        total += static_cast<std::uint64_t>(got);
        if (total > kLargestCheckedFile) return TooLargeToCheckReason(regular);
        CheckPiece(check, std::string_view(piece.data(), static_cast<std::size_t>(got)));
    }
}

Checked CheckFile(std::string_view path, const MeaningSuffixes& suffixes) {
    const int fd = OpenAsCatDoes(std::string(path));
    if (fd < 0) return {{}, FailureReason(FileFailure::Open, errno)};
    const DisplayCheckPointer check = StartCheck(MeaningOf(path, suffixes));
    std::string failure = ReadThrough(fd, *check);
    if (close(fd) != 0 && failure.empty()) failure = FailureReason(FileFailure::Close, errno);
    if (!failure.empty()) return {{}, failure};
    return {FinishCheck(*check), {}};
}

}  // namespace

void CheckFiles(Console& console, const std::vector<std::string_view>& paths, std::string_view configName,
                TextEncoding encoding) {
    std::vector<std::string> messages;
    const MeaningSuffixes suffixes = SuffixesOfConfig(configName, encoding, messages);
    bool failed = false;
    bool warned = false;
    for (const std::string_view path : paths) {
        const Checked checked = CheckFile(path, suffixes);
        if (!checked.failure.empty()) {
            messages.push_back(PrintableName(path) + ": " + checked.failure);
            failed = true;
            continue;
        }
        std::string lines;
        for (const Finding& finding : checked.findings) lines += FindingLine(path, finding) + "\n";
        if (const int error = WriteAll(STDOUT_FILENO, lines); error != 0)
            EndRunWithIoError(console, "standard output", "write", error);
        warned = warned || HasWarning(checked.findings);
    }
    EndRunWithMessages(console, failed ? kExitFileError : warned ? kExitWarnings : kExitNormal, messages);
}
