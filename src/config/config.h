// The configuration: BULLET.CFG's eleven values, which stay the same from job
// to job, read and checked. It reports what it found; the run decides what
// follows.
#pragma once

#include <string_view>

#include "text/text.h"

// The configuration file, looked up in the current directory unless the
// command line names another.
inline constexpr std::string_view kConfigFileName = "BULLET.CFG";

struct BulletinConfig {
    int backgroundColor = 0;  // 0-7
    int frameColor = 0;       // 0-15
    int textColor = 0;        // 0-15
    int highlightColor = 0;   // 0-15
    Str255 colorSuffix;
    Str255 monoSuffix;
    Str255 asciiSuffix;   // the plain bulletin's suffix (the file's DOS name was the ASCII file)
    int borderStyle = 1;  // a built-in style once read; 0 in the file draws one at random
    Str255 boardName;
    Str255 sysopName;
    Str255 scrollStopText;
};

// What is wrong with a numeric line.
enum class NumberFault {
    None,
    Empty,       // nothing but blanks, or nothing at all
    NotANumber,  // not the number syntax
    BlankAfter,  // a number followed by blanks or tabs
    OutOfRange,  // a number outside 0..maximum, negative ones included
};

struct ConfigNumber {
    NumberFault fault = NumberFault::None;
    int value = 0;  // when there is no fault
};

// A numeric line: leading blanks, an optional sign, decimal digits or "$" and
// hexadecimal digits, nothing after them; the value must lie in 0..maximum.
ConfigNumber ParseConfigNumber(const Str255& line, int maximum);

// The PC colour number (0-15) whose name the text is, in either case and with
// blanks around it allowed ("blue", "Light Grey", "light gray"); -1 for none.
int ColorNumberNamed(const Str255& text);

enum class ConfigProblem {
    None,
    Unusable,    // not a regular file: a folder, a device, a pipe
    BadLine,     // the first line that is not a valid number for its place
    ReadFailed,  // reading failed; error holds the error number
    CloseFailed,
};

// The first bad numeric line, as read, what it holds and what is wrong with it.
struct BadConfigLine {
    Str255 text;
    std::string_view holds;  // "the frame colour"
    int maximum = 0;         // its largest valid value
    NumberFault fault = NumberFault::None;
    int namedColor = -1;  // on a colour line, the colour number the text names
    // When the file ended before this line: the number of its last line (0
    // for an empty file); -1 when the line is in the file.
    int fileEndsAfter = -1;
};

struct ConfigOutcome {
    BulletinConfig config;
    ConfigProblem problem = ConfigProblem::None;
    // When the file ends before its last line: the number of its last line
    // (the lines after it read as empty); -1 when it holds them all.
    int endsAfter = -1;
    int badLine = 0;    // 1-based, for BadLine
    BadConfigLine bad;  // for BadLine
    FileCheck file;     // for Unusable: what was found
    int error = 0;      // the error number, for ReadFailed and CloseFailed
};

// The lines of the file, and what line n (1 to kConfigLines) holds, as a
// report names it ("the frame colour").
inline constexpr int kConfigLines = 11;
std::string_view ConfigLineHolds(int line);

// Reads and checks the lines in file order, stopping at the first invalid one
// or at a read error; the border style line takes 0 to borderStyleCount. A
// style of 0 is left as 0 here.
ConfigOutcome ParseConfig(TextReader& reader, int borderStyleCount);

// The configuration file opened for reading as fd (the run finds and opens
// it), which it closes; its style 0 replaced by a random choice of 1 to
// borderStyleCount (the styles the composer has). Its line ends and encoding
// are the file's own (see TextReader); encoding Cp437 reads its bytes as they
// are. Tabs stay tabs.
ConfigOutcome ReadConfig(int fd, int borderStyleCount, TextEncoding encoding = TextEncoding::Detect);
