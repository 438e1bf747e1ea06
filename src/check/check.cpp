// A file checked as it is read: what it draws is walked as the pieces come,
// up to its first Ctrl-Z, while its last kSauceTail bytes are held back
// until its end shows whether they are a SAUCE record and its comments.
#include <algorithm>
#include <cstring>

#include "check_private.h"

namespace {

// The most bytes a step of the walk looks ahead of where it starts (an @-code).
constexpr std::size_t kLookahead = 64;
// The fewest bytes walked at a time before the end, so that a file read in
// tiny pieces (a slow pipe) does not move its held bytes for each of them.
constexpr std::size_t kLeastWalked = 4096;

}  // namespace

struct DisplayCheck {
    Display display;
    FindingList findings;
    std::string held;                  // the file's bytes from the offset heldFrom on
    std::uint64_t heldFrom = 0;        // while the drawing goes on, the display's offset
    std::uint64_t size = 0;            // of the bytes so far
    std::uint64_t searched = 0;        // the bytes before this offset hold no Ctrl-Z
    std::uint64_t ctrlZ = UINT64_MAX;  // the first Ctrl-Z, once found: the drawing ends there
    bool drawn = false;                // walked up to it
    std::string start;                 // the first kUtf8Window bytes
};

void DisplayCheckDeleter::operator()(DisplayCheck* check) const { delete check; }

DisplayCheckPointer StartCheck(FileMeaning meaning) {
    DisplayCheckPointer check(new DisplayCheck());
    check->display.meaning = meaning;
    return check;
}

namespace {

// The first Ctrl-Z among the held bytes before the file's offset end,
// searched on from where the last search ended.
void SearchCtrlZ(DisplayCheck& check, std::uint64_t end) {
    const std::uint64_t from = std::max(check.searched, check.heldFrom);
    if (check.ctrlZ != UINT64_MAX || end <= from) return;
    const char* bytes = check.held.data() + (from - check.heldFrom);
    if (const void* found = std::memchr(bytes, kCtrlZ, end - from); found != nullptr)
        check.ctrlZ = from + static_cast<std::uint64_t>(static_cast<const char*>(found) - bytes);
    check.searched = end;
}

// Walks the held bytes before the file's offset end, or before its first
// Ctrl-Z, and drops them: all of them when they end the drawing (last, or
// at the Ctrl-Z), else those that a step may start at with the bytes it
// looks ahead after them.
void Walk(DisplayCheck& check, std::uint64_t end, bool last) {
    const std::uint64_t drawnEnd = std::min(end, check.ctrlZ);
    if (check.drawn || drawnEnd < check.heldFrom) return;
    const std::string_view bytes(check.held.data(), drawnEnd - check.heldFrom);
    const bool ending = last || drawnEnd == check.ctrlZ;
    if (!ending && bytes.size() < kLookahead + kLeastWalked) return;
    const std::size_t walked =
        WalkDisplay(check.display, check.findings, bytes, ending ? bytes.size() : bytes.size() - kLookahead);
    check.held.erase(0, walked);
    check.heldFrom += walked;
    check.drawn = ending;
}

}  // namespace

void CheckPiece(DisplayCheck& check, std::string_view piece) {
    if (check.start.size() < kUtf8Window) check.start += piece.substr(0, kUtf8Window - check.start.size());
    check.held += piece;
    check.size += piece.size();
    if (check.size > kSauceTail) {
        // Bytes this far from the end are none of a SAUCE record's.
        const std::uint64_t sure = check.size - kSauceTail;
        SearchCtrlZ(check, sure);
        Walk(check, sure, false);
    }
    // Once the drawing has ended only the bytes a record may be made of are kept.
    if (check.drawn && check.held.size() > kSauceTail) {
        const std::size_t dropped = check.held.size() - kSauceTail;
        check.held.erase(0, dropped);
        check.heldFrom += dropped;
    }
}

std::vector<Finding> FinishCheck(DisplayCheck& check) {
    // A copy: the walk drops the held bytes it takes.
    const std::string tail = check.held.substr(check.held.size() - std::min(check.held.size(), kSauceTail));
    const std::uint64_t recordStart = RecordStart(tail, check.size);
    SearchCtrlZ(check, recordStart);
    Walk(check, recordStart, true);
    EndDisplay(check.display, check.findings);
    CheckSauce(check.findings, tail, check.size, std::min(check.ctrlZ, check.size), check.display);
    CheckEncoding(check.findings, check.start);
    return OrderedFindings(check.findings);
}
