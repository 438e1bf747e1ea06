// Every message of standard error, in plain words.
#include "messages.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <pwd.h>

#include "check/check.h"
#include "compose/compose.h"
#include "run/run.h"
#include "self_check.h"
#include "web/web.h"

namespace {

// The command's name, before every line on standard error.
constexpr std::string_view kCommandName = "placardsmith";

// A line of BULLET.CFG, or an argument, as a report quotes it: at most this many characters.
constexpr std::size_t kShownLineLength = 40;

// The line's first characters in quotes, control characters as "?" and the
// others as their code page 437 glyphs.
std::string Quoted(const Str255& line) {
    const std::string_view text = line.View();
    std::string shown = "\"";
    for (const char character : text.substr(0, kShownLineLength)) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte < 0x20 || byte == kDelete) shown += '?';
        else shown += GlyphUtf8(byte);
    }
    if (text.size() > kShownLineLength) shown += "...";
    return shown + "\"";
}

std::string_view FaultOf(const BadConfigLine& bad) {
    switch (bad.fault) {
    case NumberFault::Empty: return bad.text.Empty() ? "is empty" : "holds nothing but blanks";
    case NumberFault::BlankAfter: return "has a blank or tab after the number";
    case NumberFault::OutOfRange: return "is out of range";
    case NumberFault::NotANumber:
    case NumberFault::None: break;
    }
    return "is not a number";
}

// The suffix lines of BULLET.CFG, in the order of the job's bulletin files.
struct SuffixLine {
    std::string_view holds;
    int number;
    Str255 BulletinJob::*path;
};
constexpr SuffixLine kSuffixLines[] = {
    {"the colour suffix", 5, &BulletinJob::colorPath},
    {"the mono suffix", 6, &BulletinJob::monoPath},
    {"the plain suffix", 7, &BulletinJob::asciiPath},
};

// " (the mono suffix, BULLET.CFG line 6, is empty)" when the bulletin's name
// is the base name alone, or its suffix is the same as an earlier one's;
// nothing otherwise.
std::string SuffixCause(const BulletinJob& job, std::size_t bulletin) {
    if (bulletin >= std::size(kSuffixLines)) return {};
    const SuffixLine& line = kSuffixLines[bulletin];
    const std::string named = " (" + std::string(line.holds) + ", " + PrintableName(job.configName) + " line " +
                              std::to_string(line.number) + ", ";
    if (job.*line.path == job.baseName) return named + "is empty)";
    for (std::size_t earlier = 0; earlier < bulletin; ++earlier)
        if (job.*line.path == job.*kSuffixLines[earlier].path)
            return named + "is the same as " + std::string(kSuffixLines[earlier].holds) + ", line " +
                   std::to_string(kSuffixLines[earlier].number) + ")";
    return {};
}

}  // namespace

std::string QuotedArgument(std::string_view argument) {
    std::size_t shown = std::min(argument.size(), kShownLineLength);
    while (shown < argument.size() && shown > 0 && (static_cast<unsigned char>(argument[shown]) & 0xC0) == 0x80)
        --shown;
    return "\"" + PrintableName(argument.substr(0, shown)) + (shown < argument.size() ? "...\"" : "\"");
}

std::string MessageLines(const std::vector<std::string>& messages) {
    std::string text;
    for (const std::string& message : messages) {
        text += kCommandName;
        text += ": " + message + "\n";
    }
    return text;
}

std::string UsageErrorText(std::string_view fault) {
    return MessageLines({std::string(fault)}) + "Try '" + std::string(kCommandName) + " --help'.\n";
}

std::string UnknownOptionFault(std::string_view option) {
    const std::string shown = PrintableName(option);
    std::string fault = "unknown option '" + shown + "'";
    if (option.starts_with("--")) return fault;
    const std::string command(kCommandName);
    return fault + " (a file named " + shown + ": " + command + " -- " + shown + " or " + command + " ./" + shown + ")";
}

std::string MissingValueFault(std::string_view option, std::string_view value) {
    return PrintableName(option) + " needs " + std::string(value) + " after it";
}

std::string NotWithModeFault(std::string_view option, std::string_view mode, std::string_view why) {
    return std::string(option) + " cannot be used with " + std::string(mode) + ", which " + std::string(why);
}

std::string ExclusiveOptionsFault(std::string_view option, std::string_view other) {
    return std::string(option) + " cannot be used with " + std::string(other) + ": run them one after the other";
}

std::string DateFormList() {
    std::string list;
    for (std::size_t form = 0; form < kDateFormNames.size(); ++form) {
        if (form > 0) list += form + 1 == kDateFormNames.size() ? " or " : ", ";
        list += kDateFormNames[form];
        if (form == 0) list += " (the default)";
    }
    return list;
}

std::string UnknownDateFormFault(std::string_view form) {
    return "--date-format: " + QuotedArgument(form) + " is not a date form; it must be " + DateFormList();
}

std::string MissingOperandFault(std::string_view option, std::string_view operand) {
    return std::string(option) + " needs the name of " + std::string(operand);
}

std::string IoFailureMessage(std::string_view name, std::string_view operation, int error) {
    return PrintableName(name) + ": " + std::string(operation) + " failed: error " + std::to_string(error) + " (" +
           std::strerror(error) + ")";
}

std::string FailureReason(FileFailure what, int error) {
    std::string_view doing = "cannot be opened";
    switch (what) {
    case FileFailure::Open: break;
    case FileFailure::Create: doing = "cannot be created"; break;
    case FileFailure::Read: doing = "cannot be read"; break;
    case FileFailure::Close: doing = "cannot be closed"; break;
    }
    return std::string(doing) + ": " + std::strerror(error);
}

std::string FileCheckReason(const FileCheck& found) {
    switch (found.state) {
    case FileState::NotRegular: return "is not a regular file";
    case FileState::Unopenable:
    case FileState::Usable: break;
    }
    return FailureReason(FileFailure::Open, found.error);
}

std::string BadConfigMessage(std::string_view configName, const ConfigOutcome& outcome) {
    const BadConfigLine& bad = outcome.bad;
    const std::string line = "line " + std::to_string(outcome.badLine) + ", " + std::string(bad.holds) + ", ";
    std::string reason = PrintableName(configName) + ": ";
    if (bad.fileEndsAfter == 0) reason += "the file is empty, so " + line + "is missing";
    else if (bad.fileEndsAfter > 0)
        reason += "the file ends after line " + std::to_string(bad.fileEndsAfter) + ", so " + line + "is missing";
    else reason += line + Quoted(bad.text) + " " + std::string(FaultOf(bad));
    reason += ": it must be a number from 0 to " + std::to_string(bad.maximum) +
              ", leading blanks and a sign allowed, decimal or $ and hexadecimal, nothing after it";
    if (bad.namedColor >= 0) reason += "; write the colour as its number, " + std::to_string(bad.namedColor);
    return reason;
}

std::string AlteredReason(const EraseOutcome& erased) {
    const std::string found = "the program file has been found altered or infected";
    switch (erased.erasure) {
    case Erasure::Removed: return found + " and has been removed; install a clean copy";
    case Erasure::Kept: break;
    case Erasure::Replaced:
        return found + "; another file has taken its name since and was left there: make sure that is a clean copy";
    case Erasure::MovedAside:
        return found + "; another file that had taken its name since is now " + PrintableName(erased.asideName) +
               " in the same folder, a further one having taken the name meanwhile";
    }
    return found + " and could NOT be removed; delete it and install a clean copy";
}

constexpr std::string_view kOutOfMemory = "out of memory";

// MessageLines({OutOfMemoryReason()}), made when the program is compiled:
// the line is written when there is no memory to make it.
constexpr auto kOutOfMemoryLine = [] {
    std::array<char, kCommandName.size() + 2 + kOutOfMemory.size() + 1> line{};
    char* at = std::copy(kCommandName.begin(), kCommandName.end(), line.begin());
    *at++ = ':';
    *at++ = ' ';
    at = std::copy(kOutOfMemory.begin(), kOutOfMemory.end(), at);
    *at = '\n';
    return line;
}();

std::string OutOfMemoryReason() { return std::string(kOutOfMemory); }

std::string_view OutOfMemoryLine() { return {kOutOfMemoryLine.data(), kOutOfMemoryLine.size()}; }

std::string SelfCheckWithoutProcMessage(std::string_view file, int error) {
    return std::string(file) + ": " + FailureReason(FileFailure::Open, error) +
           "; the program checks its own file through /proc before it runs, and does not run unchecked: mount "
           "/proc (mount -t proc proc /proc) and run it again";
}

std::string KeyboardEndedMessage(AwaitedKey awaited) {
    std::string_view what = "a key";
    switch (awaited) {
    case AwaitedKey::Dollar: what = "\"$\""; break;
    case AwaitedKey::YesOrNo: what = "Y or N"; break;
    case AwaitedKey::TypedLine: what = "a typed line"; break;
    case AwaitedKey::AnyKey: break;
    }
    return "the keyboard input has ended while waiting for " + std::string(what);
}

std::string OverlongNameReason() {
    return "the name is longer than " + std::to_string(Str255::kMaxLength) + " characters";
}

std::string NoPngSupportFault(bool built, std::string_view loadError) {
    if (!built) return "--png: this build has no PNG support (libansilove was missing when it was built)";
    return "--png: " + std::string(kPngLibrary) + " cannot be loaded (" + std::string(loadError) +
           "); install libansilove1";
}

std::string PngOutOfMemoryMessage(std::string_view loadError) {
    return "--png: " + std::string(kPngLibrary) + " cannot be loaded: " + OutOfMemoryReason() + " (" +
           std::string(loadError) + ")";
}

std::string PictureFailureReason(std::string_view libraryReason) {
    if (libraryReason.empty()) return "libansilove drew no picture, and gave no reason";
    return "libansilove could not draw the picture: " + std::string(libraryReason);
}

namespace {

// A count with its thousands set apart: 32,768.
std::string WithThousands(std::uint64_t count) {
    std::string digits = std::to_string(count);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

}  // namespace

std::string PictureTooTallReason() {
    return "a picture is drawn of at most " + WithThousands(kMaxPictureRows) + " rows (" +
           WithThousands(kMaxPictureRows * kPictureRowPixels) +
           " pixels), and the bulletin has more; --html puts a bulletin of any length on the web";
}

std::string TooLargeToCheckReason(bool regular) {
    const std::string size = std::to_string(kLargestCheckedFile / (1024 * 1024)) + " MiB";
    return (regular ? "is larger than " : "goes on past ") + size + ", more than any display file holds: not checked";
}

namespace {

// What --check does without the configuration's suffixes.
constexpr std::string_view kWithoutSuffixes =
    "; --check takes its plain and mono suffixes from it only once it reads whole, and meanwhile "
    "knows plain and mono files by their usual names alone";

}  // namespace

std::string ConfigNotUsedMessage(std::string_view configName, const ConfigOutcome& outcome) {
    std::string reason = PrintableName(configName) + ": ";
    switch (outcome.problem) {
    case ConfigProblem::Unusable: reason += FileCheckReason(outcome.file); break;
    case ConfigProblem::BadLine: reason = BadConfigMessage(configName, outcome); break;
    case ConfigProblem::ReadFailed: reason += FailureReason(FileFailure::Read, outcome.error); break;
    case ConfigProblem::CloseFailed: reason += FailureReason(FileFailure::Close, outcome.error); break;
    case ConfigProblem::None: break;
    }
    return reason + std::string(kWithoutSuffixes);
}

std::string ConfigNotOpenedMessage(std::string_view configName, std::string_view refusal) {
    return PrintableName(configName) + ": " + std::string(refusal) + std::string(kWithoutSuffixes);
}

std::string ReservedNameReason(std::string_view prefix) {
    std::string reason = "cannot be created: names beginning ";
    reason += prefix;
    return reason + " are kept for the program's unfinished files";
}

std::string SocketReason() { return "cannot be created: it is a socket"; }

std::string UnreadPipeReason() { return "cannot be created: it is a pipe that no program reads"; }

std::string CollisionReason(Collision with, std::string_view name, const BulletinJob& job, std::size_t bulletin) {
    std::string reason = "would overwrite ";
    switch (with) {
    case Collision::TextFile: reason += "the text file " + PrintableName(name); break;
    case Collision::Configuration: reason += "the configuration file " + PrintableName(name); break;
    case Collision::BulletinFile: reason += "the bulletin file " + PrintableName(name); break;
    }
    return reason + SuffixCause(job, bulletin);
}

std::string NulNameReason(const BulletinJob& job, int suffix) {
    std::string reason = "the name holds a NUL byte, which no file name can hold: ";
    if (suffix < 0 || suffix >= static_cast<int>(std::size(kSuffixLines))) return reason + "the name as typed";
    const SuffixLine& line = kSuffixLines[suffix];
    return reason + PrintableName(job.configName) + " line " + std::to_string(line.number) + ", " +
           std::string(line.holds);
}

namespace {

// "nobody (user 65534)", or "user 65534" for a number the system has no name for.
std::string UserText(unsigned uid, std::string* name = nullptr) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[1024];
    const bool known = getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr;
    if (name != nullptr) *name = known ? entry.pw_name : std::to_string(uid);
    return known ? PrintableName(entry.pw_name) + " (user " + std::to_string(uid) + ")" : "user " + std::to_string(uid);
}

}  // namespace

namespace {

// How a reason names a kind of file: in full, and short, as "if the pipe is meant" says it.
struct KindNames {
    std::string_view full;
    std::string_view shortly;
};

KindNames NamesOf(FileKind kind) {
    switch (kind) {
    case FileKind::Folder: return {"folder", "folder"};
    case FileKind::Link: return {"symbolic link", "link"};
    case FileKind::Pipe: return {"named pipe", "pipe"};
    case FileKind::Socket: return {"socket", "socket"};
    case FileKind::Device: break;
    }
    return {"device", "device"};
}

}  // namespace

std::string ForeignFileReason(FileKind kind, std::string_view path, unsigned owner, unsigned runner) {
    const KindNames names = NamesOf(kind);
    const std::string what =
        "the " + std::string(names.full) + " " + PrintableName(path) + " belongs to " + UserText(owner) + ", and ";
    if (kind == FileKind::Socket) return what + "no bulletin can be written into a socket: nothing was written";
    const bool link = kind == FileKind::Link;
    const std::string_view verb = link ? "follows" : "opens";
    const std::string_view objects = link ? "links" : "pipes and devices";
    const std::string_view harm =
        link ? "another user's link could turn the run against any file" : "another user's could hold the run up";
    std::string runnerName;
    const std::string runnerText = UserText(runner, &runnerName);
    const std::string whose =
        runner == 0 ? "the program, run by root, " + std::string(verb) + " only root's " + std::string(objects)
                    : "the program " + std::string(verb) + " only " + std::string(objects) +
                          " of the user who runs it, " + runnerText + ", or of root";
    return what + whose + " (" + std::string(harm) + "): nothing was written; if the " + std::string(names.shortly) +
           " is meant, make it " + (runner == 0 ? "root's" : "yours") + " with chown " + (link ? "-h " : "") +
           PrintableName(runnerName) + " " + PrintableName(path);
}

std::string ChangedKindReason(FileKind kind) {
    return "cannot be replaced: it became a " + std::string(NamesOf(kind).full) +
           " while the run made the bulletins; no file was replaced";
}

std::string ReplacedWhileCheckedReason() {
    return "cannot be replaced: another file took its name while the run checked it; no file was replaced";
}

std::string NotPutBackMessage(std::string_view name, NotPutBack why, int error) {
    std::string because = "it was rewritten in place";
    switch (why) {
    case NotPutBack::Failed:
        because =
            "putting the old file back failed: error " + std::to_string(error) + " (" + std::strerror(error) + ")";
        break;
    case NotPutBack::NoOldFile: because = "its file system could keep no copy of the old file"; break;
    case NotPutBack::Rewritten: break;
    }
    return PrintableName(name) + ": holds what this run wrote, not the old file: " + because;
}

std::string InterruptedAfterPublishingMessage() {
    return "interrupted after the new files were published: they are complete and in place";
}
