// The findings of a file: gathered, ordered and written as lines in the form
// compilers use, so that editors and CI annotations jump to them; and what
// a file is meant to be, by its name.
#include <algorithm>
#include <cstdio>

#include "check_private.h"

namespace {

constexpr std::array<std::string_view, kFindingKinds> kKindNames = {
    "wrap80",   "wide",     "tall",         "clear-home", "sauce",   "sequence",
    "line-end", "encoding", "plain-escape", "board-code", "control",
};

// The C0 controls by their names.
constexpr std::array<std::string_view, 32> kControlNames = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT", "LF",  "VT",  "FF", "CR", "SO", "SI",
    "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US",
};

bool IsPrintableAscii(unsigned char byte) { return byte >= 0x20 && byte < kDelete; }

void AppendHex(std::string& text, unsigned char byte) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", byte);
    text += hex;
}

// A name as the finding lines show it: its UTF-8 characters as they are,
// every control byte (C1 controls included) and every byte that is not
// well-formed UTF-8 as \xHH, so that the lines are UTF-8 and hold no control.
std::string EscapedName(std::string_view name) {
    std::string shown;
    for (std::size_t at = 0; at < name.size();) {
        const auto byte = static_cast<unsigned char>(name[at]);
        if (byte < 0x80) {
            if (IsPrintableAscii(byte)) shown += static_cast<char>(byte);
            else AppendHex(shown, byte);
            ++at;
            continue;
        }
        const Utf8Char next = NextUtf8(name.substr(at));
        if (next.codePoint < 0xA0) {  // not well-formed, or a C1 control
            for (std::size_t i = 0; i < (next.codePoint < 0 ? 1u : next.length); ++i)
                AppendHex(shown, static_cast<unsigned char>(name[at + i]));
            at += next.codePoint < 0 ? 1 : next.length;
            continue;
        }
        shown += name.substr(at, next.length);
        at += next.length;
    }
    return shown;
}

bool EndsWithFolded(std::string_view name, std::string_view suffix) {
    if (suffix.empty() || name.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return UpperCase(a) == UpperCase(b); });
}

bool EndsWithAny(std::string_view name, std::initializer_list<std::string_view> suffixes) {
    return std::any_of(suffixes.begin(), suffixes.end(),
                       [name](std::string_view suffix) { return EndsWithFolded(name, suffix); });
}

}  // namespace

std::string_view KindName(FindingKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

FileMeaning MeaningOf(std::string_view name, const MeaningSuffixes& suffixes) {
    // BULLET.CFG's suffixes as the files are named: exactly; the usual ones in any case.
    if ((!suffixes.plain.empty() && name.ends_with(suffixes.plain)) || EndsWithAny(name, {".asc", ".txt", ".msg"}))
        return FileMeaning::Plain;
    if ((!suffixes.mono.empty() && name.ends_with(suffixes.mono)) || EndsWithAny(name, {".mon", ".b&w"}))
        return FileMeaning::Mono;
    return FileMeaning::Color;
}

bool HasRoom(const FindingList& list, FindingKind kind) {
    return list.found[static_cast<std::size_t>(kind)] < kShownPerKind;
}

void Keep(FindingList& list, FindingKind kind, Severity severity, Position at, std::string message) {
    ++list.found[static_cast<std::size_t>(kind)];
    list.kept.push_back({kind, severity, at.line, at.column, std::move(message)});
}

std::vector<Finding> OrderedFindings(const FindingList& list) {
    std::vector<Finding> ordered = list.kept;
    std::stable_sort(ordered.begin(), ordered.end(), [](const Finding& a, const Finding& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    for (std::size_t kind = 0; kind < kFindingKinds; ++kind) {
        if (list.found[kind] <= kShownPerKind) continue;
        const std::uint64_t more = list.found[kind] - kShownPerKind;
        ordered.push_back({static_cast<FindingKind>(kind),
                           list.warningPassed[kind] ? Severity::Warning : Severity::Note, 0, 0,
                           std::to_string(more) + " more like the " + std::to_string(kShownPerKind) +
                               " above, the last on line " + std::to_string(list.lastPassedLine[kind])});
    }
    return ordered;
}

bool HasWarning(const std::vector<Finding>& findings) {
    return std::any_of(findings.begin(), findings.end(),
                       [](const Finding& finding) { return finding.severity == Severity::Warning; });
}

std::string FindingLine(std::string_view fileName, const Finding& finding) {
    std::string line = EscapedName(fileName);
    if (finding.line > 0) line += ":" + std::to_string(finding.line) + ":" + std::to_string(finding.column);
    line += finding.severity == Severity::Warning ? ": warning: " : ": note: ";
    return line + finding.message + " [" + std::string(KindName(finding.kind)) + "]";
}

std::string Excerpt(std::string_view bytes) {
    std::string shown;
    for (const char character : bytes) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte == kEscape) shown += "ESC";
        else if (IsPrintableAscii(byte)) shown += character;
        else AppendHex(shown, byte);
    }
    return shown;
}

std::string HexByte(std::uint8_t byte) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02Xh", byte);
    return hex;
}

std::string ControlName(std::uint8_t byte) {
    const std::string_view name = byte == kDelete ? "DEL" : kControlNames[byte & 0x1F];
    return std::string(name) + " (" + HexByte(byte) + ")";
}
