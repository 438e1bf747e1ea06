// Every message of standard error, in plain words.
#include "messages.h"

#include <cstring>
#include <pwd.h>

#include "compose/compose.h"
#include "run/run.h"

namespace {

// The command's name, before every line on standard error.
constexpr std::string_view kCommandName = "placardsmith";

// A line of BULLET.CFG as a report quotes it: at most this many characters.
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

// "line 4" or "lines 4, 9", the list cut short with "..." past the first few.
std::string LineList(const NotedLines& lines) {
    std::string list = lines.count == 1 ? "line " : "lines ";
    for (std::size_t i = 0; i < lines.first.size(); ++i) {
        if (i > 0) list += ", ";
        list += std::to_string(lines.first[i]);
    }
    if (lines.count > static_cast<std::int64_t>(lines.first.size())) list += ", ...";
    return list;
}

std::string UnknownNote(std::int64_t characters, const NotedLines& lines) {
    const std::string verb = characters == 1 ? " character has no code page 437 form and was written as"
                                             : " characters have no code page 437 form and were written as";
    return std::to_string(characters) + verb + " \"?\" (" + LineList(lines) + ")";
}

std::string LongLineNote(const NotedLines& lines) {
    const std::string verb = lines.count == 1 ? " line is longer than " : " lines are longer than ";
    const std::string push =
        lines.count == 1 ? " characters and pushes the frame out (" : " characters and push the frame out (";
    return std::to_string(lines.count) + verb + std::to_string(kBodyTextWidth) + push + LineList(lines) + ")";
}

}  // namespace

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

std::string UnknownOptionFault(std::string_view option) { return "unknown option '" + PrintableName(option) + "'"; }

std::string MissingOperandFault(std::string_view option, std::string_view operand) {
    return std::string(option) + " needs the name of " + std::string(operand);
}

std::string IoFailureMessage(std::string_view name, std::string_view operation, int error) {
    return PrintableName(name) + ": " + std::string(operation) + " failed: error " + std::to_string(error) + " (" +
           std::strerror(error) + ")";
}

std::string FailureReason(std::string_view doing, int error) {
    return std::string(doing) + ": " + std::strerror(error);
}

std::string FileCheckReason(const FileCheck& found) {
    switch (found.state) {
    case FileState::ReadOnly:
        return "exists but is read-only, and the program needs it writable (it opens it for reading "
               "and writing, as it did on DOS, though it only reads it)";
    case FileState::NotRegular: return "is not a regular file";
    case FileState::Unopenable:
    case FileState::Usable: break;
    }
    return FailureReason("cannot be opened", found.error);
}

std::string BadConfigMessage(const ConfigOutcome& outcome) {
    const BadConfigLine& bad = outcome.bad;
    std::string reason = std::string(kConfigFileName) + ": line " + std::to_string(outcome.badLine) + ", " +
                         std::string(bad.holds) + ", " + Quoted(bad.text) + " " + std::string(FaultOf(bad)) +
                         ": it must be a number from 0 to " + std::to_string(bad.maximum) +
                         ", leading blanks and a sign allowed, decimal or $ and hexadecimal, nothing after it";
    if (bad.namedColor >= 0) reason += "; write the colour as its number, " + std::to_string(bad.namedColor);
    return reason;
}

std::string AlteredReason(bool removed) {
    const std::string found = "the program file has been found altered or infected";
    if (removed) return found + " and has been removed; install a clean copy";
    return found + " and could NOT be removed; delete it and install a clean copy";
}

std::string KeyboardEndedMessage() { return "the keyboard input has ended"; }

std::string OverlongNameReason() {
    return "the name is longer than " + std::to_string(Str255::kMaxLength) + " characters";
}

std::string ReservedNameReason(std::string_view prefix) {
    std::string reason = "cannot be created: names beginning ";
    reason += prefix;
    return reason + " are kept for the program's unfinished files";
}

std::string SocketReason() { return "cannot be created: it is a socket"; }

std::string UnreadPipeReason() { return "cannot be created: it is a pipe that no program reads"; }

std::string CollisionReason(Collision with, std::string_view name) {
    switch (with) {
    case Collision::TextFile: return "would overwrite the text file " + PrintableName(name);
    case Collision::Configuration: break;
    case Collision::BulletinFile: return "would overwrite the bulletin file " + PrintableName(name);
    }
    return "would overwrite " + std::string(kConfigFileName);
}

std::string NulNameReason(int suffix) {
    constexpr std::string_view kSuffixes[] = {"the colour suffix", "the mono suffix", "the plain suffix"};
    constexpr int kFirstSuffixLine = 5;
    std::string reason = "the name holds a NUL byte, which no file name can hold: ";
    if (suffix < 0 || suffix > 2) return reason + "the name as typed";
    return reason + std::string(kConfigFileName) + " line " + std::to_string(kFirstSuffixLine + suffix) + ", " +
           std::string(kSuffixes[suffix]);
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

std::string ForeignLinkReason(std::string_view link, unsigned owner, unsigned runner) {
    std::string runnerName;
    const std::string runnerText = UserText(runner, &runnerName);
    const std::string whose =
        runner == 0 ? "the program, run by root, follows only root's links"
                    : "the program follows only links of the user who runs it, " + runnerText + ", or of root";
    return "the symbolic link " + PrintableName(link) + " belongs to " + UserText(owner) + ", and " + whose +
           " (another user's link could turn the run against any file): nothing was written; if the link is meant, "
           "make it " +
           (runner == 0 ? "root's" : "yours") + " with chown -h " + PrintableName(runnerName) + " " +
           PrintableName(link);
}

std::vector<std::string> NoteTexts(const Str255& textName, const TextNotes& notes) {
    const std::string name = PrintableName(textName.View()) + ": ";
    std::vector<std::string> texts;
    if (notes.unknownCharacters > 0) texts.push_back(name + UnknownNote(notes.unknownCharacters, notes.unknownLines));
    if (notes.longLines.count > 0) texts.push_back(name + LongLineNote(notes.longLines));
    return texts;
}
