// The self-check of the running program: its stamp checked over the file that
// holds its own code; an altered copy is erased and the run ends on the notice.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <elf.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/auxv.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "run/stamp.h"
#include "endings.h"
#include "messages.h"
#include "run/run.h"
#include "self_check.h"
#include "screen/screen.h"

namespace {

constexpr const char* kOwnMappings = "/proc/self/maps";
// The kernel's link to the file the process was started from, whatever its
// name: the program, or the dynamic loader when the program was started
// through it.
constexpr const char* kOwnExecutable = "/proc/self/exe";
// The kernel's links to the files mapped into the process, by address range.
constexpr std::string_view kOwnMappedFiles = "/proc/self/map_files/";

// The mapping that holds the code running now: its address range as
// map_files names it, its file's device and inode, and the file's name as
// maps gives it (" (deleted)" after it once the file is deleted: a name not
// to be trusted without its device and inode).
struct Mapping {
    int error = 0;
    const char* failed = nullptr;  // what failed with error: "open" or "read"
    std::string range;
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
};

// A name as maps writes it, its newlines back ("\012" is how maps writes
// one; a name that holds those four characters is read wrong, and then does
// not lead to the mapped file).
std::string UnescapedName(std::string name) {
    constexpr std::string_view kNewline = "\\012";
    for (std::size_t at = name.find(kNewline); at != std::string::npos; at = name.find(kNewline, at + 1))
        name.replace(at, kNewline.size(), "\n");
    return name;
}

// The number in the given base at the front of text, taken off it; false
// when text does not start with a digit of it or the number does not fit.
template <typename Number>
bool TakeNumber(std::string_view& text, int base, Number& number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, base);
    if (error != std::errc() || end == text.data()) return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

// The character c at the front of text, taken off it.
bool TakeChar(std::string_view& text, char c) {
    if (!text.starts_with(c)) return false;
    text.remove_prefix(1);
    return true;
}

// A field and the one space after it (perms, offset) taken off text.
bool SkipField(std::string_view& text) {
    const std::size_t space = text.find(' ');
    if (space == 0 || space == std::string_view::npos) return false;
    text.remove_prefix(space + 1);
    return true;
}

// The mapping line "start-end perms offset major:minor inode path" that holds
// address, if this is it. The path starts after the spaces that follow the
// inode, and is empty for a mapping of no file.
bool ParseMapping(std::string_view line, std::uintptr_t address, Mapping& mapping) {
    std::uintptr_t start = 0, end = 0;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    std::string_view rest = line;
    if (!TakeNumber(rest, 16, start) || !TakeChar(rest, '-') || !TakeNumber(rest, 16, end) || !TakeChar(rest, ' ') ||
        !SkipField(rest) || !SkipField(rest) || !TakeNumber(rest, 16, major) || !TakeChar(rest, ':') ||
        !TakeNumber(rest, 16, minor) || !TakeChar(rest, ' ') || !TakeNumber(rest, 10, inode))
        return false;
    if (address < start || address >= end) return false;
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    mapping.range = line.substr(0, line.find(' '));
    mapping.path = UnescapedName(std::string(rest));
    mapping.device = makedev(major, minor);
    mapping.inode = static_cast<ino_t>(inode);
    return true;
}

// The mapping of the code running now, found by its address: maps read
// through a buffer of its own, a line at a time, until the line is found
// (the program's own lines come first).
Mapping OwnCodeMapping() {
    const auto address = reinterpret_cast<std::uintptr_t>(&CheckOwnExecutable);
    const int maps = open(kOwnMappings, O_RDONLY | O_CLOEXEC);
    if (maps < 0) return {errno, "open", {}, {}};
    Mapping mapping;
    bool found = false;
    int readError = 0;
    std::string lines;  // what has been read and not yet looked at, its last line perhaps cut
    char buffer[4096];
    while (!found) {
        const ssize_t got = read(maps, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) readError = errno;
        if (got <= 0) break;
        lines.append(buffer, static_cast<std::size_t>(got));
        std::size_t newline = 0, from = 0;
        while (!found && (newline = lines.find('\n', from)) != std::string::npos) {
            found = ParseMapping(std::string_view(lines).substr(from, newline - from), address, mapping);
            from = newline + 1;
        }
        lines.erase(0, from);
    }
    close(maps);  // read only: nothing to lose
    if (readError != 0) return {readError, "read", {}, {}};
    if (!found || mapping.inode == 0) return {ENOENT, "read", {}, {}};
    return mapping;
}

bool IsTheFile(const struct stat& info, dev_t device, ino_t inode) {
    return S_ISREG(info.st_mode) && info.st_dev == device && info.st_ino == inode;
}

// The program's file, open, with its status and the name it had when it was
// opened (empty when no name is known); fd is -1 and error set when it could
// not be opened as the mapped file.
struct OwnFile {
    int fd = -1;
    int error = 0;
    struct stat info {};
    std::string name;
};

OwnFile Unopened(int error) {
    OwnFile own;
    own.error = error;
    return own;
}

// What a link of /proc leads to now: the file's name, " (deleted)" after it
// once it is deleted; empty when it cannot be read.
std::string LinkTarget(const std::string& link) {
    char target[PATH_MAX];
    const ssize_t length = readlink(link.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return {};
    return std::string(target, static_cast<std::size_t>(length));
}

// path opened and its status known; named: path is the file's own name,
// otherwise a link of /proc whose target names it.
OwnFile OpenWithStatus(const std::string& path, bool named) {
    OwnFile own;
    own.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (own.fd < 0) return Unopened(errno);
    if (fstat(own.fd, &own.info) != 0) {
        const int error = errno;
        close(own.fd);  // opened only to be looked at: nothing was read
        return Unopened(error);
    }
    own.name = named ? path : LinkTarget(path);
    return own;
}

// path opened (OpenWithStatus), if what it opens is the mapped file.
OwnFile OpenIfMapped(const std::string& path, bool named, const Mapping& mapping) {
    OwnFile own = OpenWithStatus(path, named);
    if (own.fd >= 0 && !IsTheFile(own.info, mapping.device, mapping.inode)) {
        close(own.fd);  // opened only to be looked at: nothing was read
        return Unopened(ENOENT);
    }
    return own;
}

// The file that holds the code running now, opened through the kernel's link
// to the program, which leads to it whatever its name. Started through the
// dynamic loader, the link leads to the loader instead; then the file is
// opened by the name maps gives, and through map_files where that name does
// not lead to it (a name with a newline, say): each taken only when its
// device and inode are the mapping's. error is the first failure's.
OwnFile OpenOwnCodeFile(const Mapping& mapping) {
    OwnFile own = OpenIfMapped(kOwnExecutable, false, mapping);
    const int firstError = own.error;
    if (own.fd < 0 && mapping.path.starts_with('/')) own = OpenIfMapped(mapping.path, true, mapping);
    if (own.fd < 0) own = OpenIfMapped(std::string(kOwnMappedFiles) + mapping.range, false, mapping);
    if (own.fd < 0) own.error = firstError != 0 ? firstError : own.error;
    return own;
}

// The linker's name for the image's own ELF header, at the start of its first segment.
extern "C" const Elf64_Ehdr __ehdr_start [[gnu::visibility("hidden")]];

// Whether the kernel started this image as the program it executed, rather
// than the dynamic loader, started by its own name, loading it. The kernel
// names the loader it loaded for a program (AT_BASE) and that program's
// headers (AT_PHDR); started by its own name, the loader is the program
// and names no loader (AT_BASE 0), and it hands this image its own headers
// in AT_PHDR. With a loader named and the headers this image's own, the
// kernel's link to the program leads to the file that holds this code.
bool StartedAsTheExecutedFile() {
    return getauxval(AT_BASE) != 0 &&
           getauxval(AT_PHDR) == reinterpret_cast<std::uintptr_t>(&__ehdr_start) + __ehdr_start.e_phoff;
}

// The file that holds the code running now, when the kernel executed it
// (StartedAsTheExecutedFile): opened through the kernel's link, its mapping
// as the file's status and the link's target give it, without reading maps
// (its making and reading cost a start some 40 µs). False, and nothing
// left open, when any of it fails: OwnCodeMapping and OpenOwnCodeFile then
// find the file, and tell what failed, as they do for the loader.
bool OpenExecutedFile(Mapping& mapping, OwnFile& own) {
    if (!StartedAsTheExecutedFile()) return false;
    OwnFile opened = OpenWithStatus(kOwnExecutable, false);
    if (opened.fd < 0) return false;
    if (!S_ISREG(opened.info.st_mode) || opened.name.empty()) {
        close(opened.fd);  // opened only to be looked at: nothing was read
        return false;
    }
    mapping.path = opened.name;
    mapping.device = opened.info.st_dev;
    mapping.inode = opened.info.st_ino;
    own = opened;
    return true;
}

// A name in the program's folder that no one else knows: the self-check's
// prefix and random characters (the clock and the process when the system
// gives no random bytes).
std::string AsideName() {
    std::uint64_t noise = 0;
    if (getrandom(&noise, sizeof noise, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof noise)) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        noise = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(getpid()) << 32);
    }
    char name[48];
    std::snprintf(name, sizeof name, ".placardsmith-altered-%016" PRIx64, noise);
    return name;
}

// Moves whatever leaf leads to (the file, a link, a folder) to a new name
// and returns that name; empty when nothing could be moved. An existing
// file is never replaced: a name already taken is given up for another.
std::string MovedAside(int dir, const std::string& leaf) {
    constexpr int kTries = 4;
    for (int i = 0; i < kTries; ++i) {
        std::string aside = AsideName();
        if (renameat2(dir, leaf.c_str(), dir, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
        if (errno != EEXIST) break;
    }
    return {};
}

// The erase within the open folder: the file the name leads to is moved out
// of reach of anyone renaming a file to that name (a new copy installed
// while this one runs), and judged again there.
EraseOutcome EraseInFolder(int dir, const std::string& leaf, const struct stat& checked) {
    const std::string aside = MovedAside(dir, leaf);
    struct stat named {};
    const bool found = fstatat(dir, aside.empty() ? leaf.c_str() : aside.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0;
    const bool same = found && IsTheFile(named, checked.st_dev, checked.st_ino);
    // Left where it is; what the report says of it (another user's file put
    // there, which this one may not move in a sticky folder, say).
    if (aside.empty()) return {found && !same ? Erasure::Replaced : Erasure::Kept, {}};
    if (same && unlinkat(dir, aside.c_str(), 0) == 0) return {Erasure::Removed, {}};
    // Not the file checked, or it would not go: back to its name, unless a
    // file has taken that name since, which is left there too.
    if (renameat2(dir, aside.c_str(), dir, leaf.c_str(), RENAME_NOREPLACE) == 0)
        return {same ? Erasure::Kept : Erasure::Replaced, {}};
    return {Erasure::MovedAside, aside};
}

// The file that holds the code running now, open, and its mapping; or the
// end of the run on what failed.
void OpenOwnFile(Console& console, Mapping& mapping, OwnFile& own) {
    if (OpenExecutedFile(mapping, own)) return;
    mapping = OwnCodeMapping();
    // Opening maps takes the kernel memory: without it, /proc may well be there.
    if (mapping.error == ENOMEM) EndRunWithMessage(console, kExitOutOfMemory, OutOfMemoryReason());
    if (mapping.error != 0 && std::string_view(mapping.failed) == "open")
        EndRunWithMessage(console, mapping.error, SelfCheckWithoutProcMessage(kOwnMappings, mapping.error));
    if (mapping.error != 0) EndRunWithIoError(console, kOwnMappings, mapping.failed, mapping.error);
    own = OpenOwnCodeFile(mapping);
    if (own.fd < 0) EndRunWithIoError(console, mapping.path, "open", own.error);
}

}  // namespace

EraseOutcome EraseCheckedFile(const std::string& path, const struct stat& checked) {
    const std::size_t slash = path.rfind('/');
    if (!path.starts_with('/') || slash + 1 == path.size()) return {};
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    const std::string leaf = path.substr(slash + 1);
    // O_PATH: a folder its user may write but not read is still a folder to erase in.
    const int dir = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return {};
    const EraseOutcome outcome = EraseInFolder(dir, leaf, checked);
    close(dir);  // opened only to name files in it: nothing was read or written
    return outcome;
}

// A file that cannot be read, or that its name no longer leads to, is not
// known to be altered: that ends the run as an input/output failure and
// leaves the file alone. Only a copy of this program (it carries the stamp's
// marker) is ever erased. Without /proc the running file cannot be known,
// and the run is refused.
void CheckOwnExecutable(Console& console) {
    Mapping mapping;
    OwnFile own;
    OpenOwnFile(console, mapping, own);
    const StampCheck check = CheckStampOfFile(own.fd);
    if (close(own.fd) != 0) EndRunWithIoError(console, mapping.path, "close", errno);
    if (check.error != 0) EndRunWithIoError(console, mapping.path, "read", check.error);
    if (check.intact) return;
    const EraseOutcome erased = check.markerFound ? EraseCheckedFile(own.name, own.info) : EraseOutcome{};
    ShowAlteredNotice(console, erased.erasure == Erasure::Removed);
    const std::string shown = own.name.empty() ? mapping.path : own.name;
    EndRunWithMessage(console, kExitAltered, PrintableName(shown) + ": " + AlteredReason(erased));
}
