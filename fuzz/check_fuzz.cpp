// The check of display files from arbitrary bytes: no crash, a bounded
// number of findings of bounded length, every finding on a byte of the file,
// lines free of control bytes and well-formed UTF-8, and the same findings
// whether the file comes whole or in pieces, and whether the colour
// sequences met before are taken at once or each goes through the driver.
// The first byte of an input chooses what the file is meant to be (bits
// 0-1), the size of its pieces (bits 2-6: 1 to 32 bytes) and whether 20 KiB
// of text come before it (bit 7), so that the walk also runs while the file
// is still coming and its last 16 KiB wait for its end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check_private.h"
#include "checks.h"
#include "require.h"

namespace {

constexpr std::size_t kLongestMessage = 1024;

std::vector<Finding> CheckedInPieces(std::string_view file, FileMeaning meaning, std::size_t piece) {
    const DisplayCheckPointer check = StartCheck(meaning);
    for (std::size_t at = 0; at < file.size(); at += piece) CheckPiece(*check, file.substr(at, piece));
    return FinishCheck(*check);
}

bool SameFindings(const std::vector<Finding>& a, const std::vector<Finding>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].severity != b[i].severity || a[i].line != b[i].line ||
            a[i].column != b[i].column || a[i].message != b[i].message)
            return false;
    return true;
}

// The offset of each line's first byte, lines ending at LF, CR LF or a CR
// not followed by LF; the last entry is the file's size.
std::vector<std::size_t> LineStarts(std::string_view file) {
    std::vector<std::size_t> starts = {0};
    for (std::size_t at = 0; at < file.size(); ++at) {
        const bool pair = file[at] == '\r' && at + 1 < file.size() && file[at + 1] == '\n';
        if ((file[at] == '\n' || file[at] == '\r') && !pair) starts.push_back(at + 1);
    }
    if (starts.back() != file.size()) starts.push_back(file.size());
    return starts;
}

void RequireOnAByte(const Finding& finding, const std::vector<std::size_t>& starts) {
    if (finding.line == 0) {
        Require(finding.column == 0, "a finding about the whole file has no column");
        return;
    }
    Require(finding.line < starts.size(), "a finding's line is a line of the file");
    const std::size_t start = starts[finding.line - 1];
    Require(finding.column >= 1 && start + finding.column - 1 < starts[finding.line],
            "a finding's column is a byte of its line");
}

// A line as standard output takes it: no control byte, well-formed UTF-8.
void RequirePrintable(std::string_view line) {
    for (std::size_t at = 0; at < line.size();) {
        const auto byte = static_cast<unsigned char>(line[at]);
        Require(byte >= 0x20 && byte != 0x7F, "a finding's line holds no control byte");
        if (byte < 0x80) {
            ++at;
            continue;
        }
        const Utf8Char next = NextUtf8(line.substr(at));
        Require(next.codePoint >= 0xA0, "a finding's line is well-formed UTF-8 without C1 controls");
        at += next.length;
    }
}

// The walk of what the file draws, with or without the known sequences.
std::vector<Finding> Walked(std::string_view drawn, FileMeaning meaning, bool known) {
    Display display;
    display.meaning = meaning;
    display.takesKnownSequences = known;
    FindingList findings;
    WalkDisplay(display, findings, drawn, drawn.size());
    EndDisplay(display, findings);
    return OrderedFindings(findings);
}

// The rules for one input: its first byte the choices, the rest the file.
void CheckDisplayFileRules(std::string_view input) {
    if (input.empty()) return;
    const auto choices = static_cast<unsigned char>(input[0]);
    const auto meaning = static_cast<FileMeaning>(choices % 3);
    const std::size_t piece = 1 + ((choices >> 2) & 0x1F);
    std::string file(input.substr(1));
    if ((choices & 0x80) != 0) file = std::string(20 * 1024, 'a') + "\r\n" + file;

    const std::vector<Finding> whole = CheckedInPieces(file, meaning, file.size() + 1);
    Require(SameFindings(whole, CheckedInPieces(file, meaning, piece)), "the pieces do not change the findings");
    Require(whole.size() <= kFindingKinds * (kShownPerKind + 1), "at most 21 findings of each kind");
    const std::vector<std::size_t> starts = LineStarts(file);
    for (const Finding& finding : whole) {
        Require(finding.message.size() <= kLongestMessage, "a finding's message is short");
        RequireOnAByte(finding, starts);
        RequirePrintable(FindingLine("FILE", finding));
    }
    // Bytes past the first Ctrl-Z are never drawn.
    const std::string_view drawn = std::string_view(file).substr(0, file.find('\x1a'));
    Require(SameFindings(Walked(drawn, meaning, true), Walked(drawn, meaning, false)),
            "the known sequences give the findings of the driver alone");
}

}  // namespace

void CheckDisplayFileInput(const std::uint8_t* data, std::size_t size) {
    CheckDisplayFileRules(std::string_view(reinterpret_cast<const char*>(data), size));
}
