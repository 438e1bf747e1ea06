// The check of a display file, the program's own bulletins or anyone's ANSI
// art: what a BBS caller's DOS terminal draws of it, through the console's
// own driver, and its SAUCE record, against what callers and readers trip
// over. Each finding names the byte where the trouble starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum class FindingKind : std::uint8_t {
    Wrap80,       // a row's 80th column filled, then a line end
    Wide,         // a row past 80 columns
    Tall,         // more rows than a 24-row screen shows
    ClearHome,    // ESC [ 2 J with no cursor home before the first glyph
    Sauce,        // an unsound SAUCE record, or none
    Sequence,     // an escape sequence a DOS-era terminal does not honour, or a malformed one
    LineEnd,      // mixed line ends, or LF alone throughout
    Encoding,     // UTF-8 in a file callers take as code page 437
    PlainEscape,  // an escape sequence in a file meant to be plain
    BoardCode,    // a code a board would interpret
    Control,      // a control byte that draws or beeps
};
inline constexpr std::size_t kFindingKinds = 11;
// The kind's word, as a finding line ends with it: "wrap80", "clear-home", ...
std::string_view KindName(FindingKind kind);

enum class Severity : std::uint8_t { Note, Warning };

struct Finding {
    FindingKind kind = FindingKind::Sauce;
    Severity severity = Severity::Note;
    std::uint64_t line = 0;    // from 1; 0 for a finding about the whole file
    std::uint64_t column = 0;  // the byte of the line, from 1
    std::string message;       // printable: it holds no control byte
};

// At most this many findings of a kind are kept for a file, in the order
// they are found; one more then counts the rest.
inline constexpr std::size_t kShownPerKind = 20;

// What a file is meant to be, by its name: plain when it ends in the plain
// suffix or in .asc, .txt or .msg (any case), mono when it ends in the mono
// suffix or in .mon or .b&w, colour otherwise. An empty suffix names nothing.
enum class FileMeaning : std::uint8_t { Color, Mono, Plain };
struct MeaningSuffixes {
    std::string mono;
    std::string plain;
};
FileMeaning MeaningOf(std::string_view name, const MeaningSuffixes& suffixes);

// A file checked as it is read, in pieces of any size: its memory stays
// bounded by the largest piece, whatever the file's length.
struct DisplayCheck;
struct DisplayCheckDeleter {
    void operator()(DisplayCheck* check) const;
};
using DisplayCheckPointer = std::unique_ptr<DisplayCheck, DisplayCheckDeleter>;
DisplayCheckPointer StartCheck(FileMeaning meaning);
// The file's next bytes.
void CheckPiece(DisplayCheck& check, std::string_view piece);
// The findings once the file has ended: those about the whole file first,
// then the others in the file's order, and last, for a kind that had more
// than kShownPerKind, one that counts the rest; the same however the file
// came in pieces.
std::vector<Finding> FinishCheck(DisplayCheck& check);
// The largest file checked: a display file is a few screens, and a file
// past this is refused, with its reason.
inline constexpr std::uint64_t kLargestCheckedFile = 64ULL * 1024 * 1024;

bool HasWarning(const std::vector<Finding>& findings);
// "FILE:LINE:COLUMN: warning: MESSAGE [KIND]", or "FILE: note: ..." for a
// finding about the whole file, without the newline; the file's name with
// its control bytes and the bytes that are not UTF-8 written as \xHH.
std::string FindingLine(std::string_view fileName, const Finding& finding);
