// The check's own parts, shared by its files and used by its tests: the
// findings as they are gathered, the walk through what a file draws, the
// scan that walk stops at, the SAUCE record and the text's encoding.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "console/console.h"

// Where a byte of the file stands: its line and its column, both from 1.
struct Position {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
};

// A file's findings as they are found: the first kShownPerKind of each kind
// kept, the others counted.
struct FindingList {
    std::vector<Finding> kept;
    std::array<std::uint64_t, kFindingKinds> found{};  // of each kind, kept or not
    std::array<bool, kFindingKinds> warningPassed{};   // a warning among those not kept
    std::array<std::uint64_t, kFindingKinds> lastPassedLine{};
};
bool HasRoom(const FindingList& list, FindingKind kind);
void Keep(FindingList& list, FindingKind kind, Severity severity, Position at, std::string message);
// A finding; its message is made only when it is kept.
template <class Message>
void Report(FindingList& list, FindingKind kind, Severity severity, Position at, Message&& message) {
    if (HasRoom(list, kind)) {
        Keep(list, kind, severity, at, message());
        return;
    }
    const auto index = static_cast<std::size_t>(kind);
    ++list.found[index];
    list.warningPassed[index] = list.warningPassed[index] || severity == Severity::Warning;
    list.lastPassedLine[index] = at.line;
}
// The kept findings, those about the whole file first, then in the file's
// order; then, for each kind that had more, one that counts them.
std::vector<Finding> OrderedFindings(const FindingList& list);

// Bytes of the file as a message shows them: ESC as "ESC", printable ASCII
// as it is, every other byte as \xHH.
std::string Excerpt(std::string_view bytes);
// A control byte's name and number: "BEL (07h)", "DEL (7Fh)".
std::string ControlName(std::uint8_t byte);
// "07h".
std::string HexByte(std::uint8_t byte);

// The bytes the walk through a file stops at in text: the console's
// controls, the other control bytes and DEL (each a finding), and the
// first bytes of a board's codes ("|", "@").
inline constexpr std::array<bool, 256> kNotable = [] {
    std::array<bool, 256> notable{};
    for (int byte = 0; byte < 0x20; ++byte) notable[static_cast<std::size_t>(byte)] = true;
    for (const unsigned char byte :
         {static_cast<unsigned char>(kDelete), static_cast<unsigned char>('|'), static_cast<unsigned char>('@')})
        notable[byte] = true;
    return notable;
}();
// The first notable byte of bytes from from on, before limit; limit when
// none is. Sixteen bytes at a time where the processor can (SSE2).
std::size_t NextNotable(std::string_view bytes, std::size_t from, std::size_t limit);
// The same found a byte at a time: the plain rule NextNotable must equal.
std::size_t NextNotableBytewise(std::string_view bytes, std::size_t from, std::size_t limit);

// A colour sequence the walk has met, which the driver honoured: met again,
// its bytes are taken at once, as nothing of the walk depends on a colour.
inline constexpr std::size_t kKnownSequenceBytes = 16;
struct KnownSequence {
    std::array<char, kKnownSequenceBytes> bytes{};  // the sequence, padded with zeros
    std::uint16_t ignored = 0xFFFF;                 // a bit for each byte past it; all for an empty entry
    std::size_t length = 0;
};
// As many as art's colours take: bright or not, on and off, eight colours.
inline constexpr std::size_t kKnownSequences = 16;
using KnownSequences = std::array<KnownSequence, kKnownSequences>;
// The length of the known sequence the kKnownSequenceBytes bytes at bytes
// start with; 0 for none.
std::size_t KnownSequenceLength(const KnownSequences& known, const char* bytes);

// How a line of the file ends.
enum class LineEndForm : std::uint8_t { ReturnFeed, Feed, Return };
inline constexpr std::size_t kLineEndForms = 3;

// The walk through what a file draws (its bytes up to its first Ctrl-Z or
// its SAUCE record), through the console's driver.
struct Display {
    FileMeaning meaning = FileMeaning::Color;
    AnsiTracePointer trace = StartAnsiTrace();
    TracedCursor cursor;
    std::uint64_t offset = 0;       // of the next byte walked, in the file
    std::uint64_t line = 1;         // of that byte
    std::uint64_t lineStart = 0;    // the offset of the line's first byte
    bool returnBeforeFeed = false;  // the line's CR is followed by its LF
    Position returnAt;

    std::array<std::uint64_t, kLineEndForms> lineEnds{};
    int firstLineEnd = -1;  // its form, -1 before the first
    bool mixed = false;
    Position mixedAt;
    LineEndForm mixedForm = LineEndForm::Feed;

    // Rows and columns, as the console draws them.
    std::uint64_t rows = 0;    // the last row drawn on, or left by a line feed
    std::uint64_t widest = 0;  // the widest row, its wraps counted as further columns
    std::uint64_t wrapsInRow = 0;
    std::uint64_t wrappedBlankRows = 0;  // the blank rows of rows that filled column 80, then ended
    bool wrapPending = false;            // the last cell drawn filled column 80
    Position wrapAt;
    std::uint64_t wrapRow = 0;
    std::uint64_t wideLine = 0;  // the line of the last wide finding
    bool tall = false;
    Position tallAt;
    bool cursorHome = false;  // placed at row 1, column 1 and not moved since
    bool clearPending = false;
    Position clearAt;

    // The escape sequence being walked.
    bool inSequence = false;
    std::uint64_t sequenceOffset = 0;
    Position sequenceAt;
    std::string sequenceHead;  // its first bytes, for the message
    std::uint64_t sequenceBytes = 0;
    bool controlInSequence = false;
    TracedSequence sequence;
    std::uint64_t stringEndedAt = UINT64_MAX;  // the offset of the ESC that ended the last string
    bool escapes = false;                      // the file holds an escape sequence
    // Off, every sequence goes through the driver: the plain walk that the
    // known sequences must equal.
    bool takesKnownSequences = true;
    KnownSequences known{};
    std::size_t nextKnown = 0;
};
// Walks the steps that start before limit; bytes (from the display's offset
// on) go on past limit far enough for any step to look ahead, or end where
// the drawing does. Returns the bytes walked, limit or a little more.
std::size_t WalkDisplay(Display& display, FindingList& findings, std::string_view bytes, std::size_t limit);
// The findings that wait for the end of the drawing.
void EndDisplay(Display& display, FindingList& findings);

// The SAUCE record, the longest comment block before it and the Ctrl-Z
// before that, in the file's last kSauceTail bytes.
inline constexpr std::size_t kCommentLineBytes = 64;
inline constexpr std::size_t kMaxCommentLines = 255;
inline constexpr std::size_t kSauceTail = 1 + 5 + kCommentLineBytes * kMaxCommentLines + 128;
// Where what the file draws ends at the latest: the comment block the record
// counts, or the record, when the file ends with one; its size otherwise.
std::uint64_t RecordStart(std::string_view tail, std::uint64_t size);
// The record checked against its own rules and against what the file draws;
// firstCtrlZ is the offset of the file's first Ctrl-Z (its size when there
// is none).
void CheckSauce(FindingList& findings, std::string_view tail, std::uint64_t size, std::uint64_t firstCtrlZ,
                const Display& display);

// UTF-8 in the file's first bytes (its first kUtf8Window), as the text
// reader decides it, in a file meant for code page 437 callers.
void CheckEncoding(FindingList& findings, std::string_view start);
// Where the byte at offset stands in bytes that start the file.
Position PositionIn(std::string_view bytes, std::size_t offset);
