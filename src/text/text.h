// Text: the bounded text type of the whole program, centring and padding, the
// date and time texts, the ANSI attribute sequences of the bulletin, the code
// page 437 glyphs and what UTF-8 characters become in it, the control bytes by
// name, file probing, the one loop that writes a buffer whole, and the line
// reader of the text file and BULLET.CFG.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The text type of the whole program: at most 255 single-byte (code page 437)
// characters, positions numbered from 1. Whatever would make a text longer
// keeps its first 255 characters; writing past the length changes nothing.
class Str255 {
public:
    static constexpr std::size_t kMaxLength = 255;

    Str255() = default;
    Str255(std::string_view text);
    Str255(const char* text) : Str255(std::string_view(text)) {}

    std::size_t Length() const { return length; }
    bool Empty() const { return length == 0; }
    // Empties the text without touching its characters.
    void Clear() { length = 0; }
    // The character at 1-based position pos; '\0' outside 1..Length().
    char At(std::size_t pos) const;
    // Replaces the character at 1-based position pos; outside 1..Length() nothing changes.
    void Set(std::size_t pos, char c);
    // The first min(count, Length()) characters.
    Str255 Prefix(std::size_t count) const;
    Str255& operator+=(std::string_view tail);
    Str255& operator+=(const Str255& tail) { return *this += tail.View(); }
    Str255& operator+=(char c) { return *this += std::string_view(&c, 1); }
    std::string_view View() const { return {chars.data(), length}; }
    std::string ToString() const { return std::string(View()); }

    friend bool operator==(const Str255& a, const Str255& b) { return a.View() == b.View(); }

private:
    std::array<char, kMaxLength> chars{};
    std::uint8_t length = 0;
};

Str255 operator+(Str255 head, const Str255& tail);
Str255 operator+(Str255 head, std::string_view tail);
Str255 operator+(Str255 head, const char* tail);
Str255 operator+(Str255 head, char c);
// count copies of character.
Str255 Repeat(char character, std::size_t count);

// The control bytes the program acts on or looks for, by their DOS names:
// the line reader, the ANSI console driver, the keyboard and the line editor
// all take them from here.
enum ControlByte : unsigned char {
    kNul = 0x00,
    kCtrlC = 0x03,  // the break key
    kBell = 0x07,
    kBackspace = 0x08,
    kTab = 0x09,
    kLineFeed = 0x0A,
    kReturn = 0x0D,
    kCancel = 0x18,  // CAN: aborts an escape sequence
    kCtrlZ = 0x1A,   // SUB: the DOS end of a text file
    kEscape = 0x1B,
    kDelete = 0x7F,
};

// Character 255, the blank that does not count as one in the bulletin's layout.
constexpr char kHardSpace = '\xff';

// A PC text-mode attribute: background * 16 + foreground, bit 7 blink.
using ScreenAttribute = std::uint8_t;

// The ANSI colour number (as the digit of an SGR parameter) of each PC
// colour number 0-7: the PC counts blue, green, red; ANSI red, green, blue.
// The permutation is its own inverse, so it also maps ANSI colours to PC ones.
constexpr std::array<char, 8> kAnsiColorDigit = {'0', '4', '2', '6', '1', '5', '3', '7'};
constexpr int AnsiColorOf(int pcColor) { return kAnsiColorDigit[static_cast<std::size_t>(pcColor & 7)] - '0'; }
constexpr int PcColorOf(int ansiColor) { return AnsiColorOf(ansiColor); }

// The screen the program was made for, the columns a bulletin is drawn in,
// and the column its texts centre on.
inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kCenterColumn = kScreenColumns / 2;

// Blanks in front so that the text centres on an 80-column line.
Str255 CenterText(const Str255& text);
// Blanks appended up to width; a longer text comes back unchanged.
Str255 PadRight(const Str255& text, int width);
// Decimal digits of n with "0" in front up to width.
Str255 ZeroPad(std::uint16_t n, int width);
// The forms of the title row's date, all ten characters: MM-DD-YYYY, the
// DOS program's, and those SysOps elsewhere write. A form's name is its
// pattern, kDateFormNames in the order of DateForm.
enum class DateForm { MonthDayYear, DayMonthYear, YearMonthDay, DayMonthYearDotted };
inline constexpr std::array<std::string_view, 4> kDateFormNames = {"MM-DD-YYYY", "DD-MM-YYYY", "YYYY-MM-DD",
                                                                   "DD.MM.YYYY"};
// The form whose name is name, exactly; none for any other text.
std::optional<DateForm> DateFormNamed(std::string_view name);
// The date (in the form given) and HH:MM:SS of a local time; the run reads
// its clock once for both.
Str255 DateTextOf(const std::tm& when, DateForm form = DateForm::MonthDayYear);
Str255 TimeTextOf(const std::tm& when);
// "a"-"z" to "A"-"Z", everything else unchanged.
char UpperCase(char character);
// ESC [ 0|5 ; background ; foreground m: the bulletin's sequence for a PC attribute.
Str255 AnsiAttr(ScreenAttribute attribute);

// What a test before a file is opened finds, with the reason when the file
// may not be used: only a regular file that may be opened for the use asked
// for passes. It is opened and closed again; nothing is read or written.
// Read is for the files the run only reads (BULLET.CFG, the text file);
// ReadWrite is the DOS program's test, by which a read-only file counts as
// missing.
enum class FileUse { Read, ReadWrite };
enum class FileState {
    Usable,
    NotRegular,  // a device, a pipe or a socket
    Unopenable,  // error holds the error number (a directory gives EISDIR)
};
struct FileCheck {
    FileState state = FileState::Usable;
    int error = 0;
};
FileCheck CheckFile(const Str255& path, FileUse use);
// The test by its DOS name: CheckFile found the file usable for reading and
// writing.
bool FileExists(const Str255& path);

// A name as it may be shown on a terminal: every control character becomes
// "?": the bytes below 20h, DEL, the C1 bytes 80h-9Fh that stand outside a
// well-formed UTF-8 character, and the UTF-8 characters U+0080-U+009F (one
// "?" each). Every other byte, and every other well-formed UTF-8 character,
// stays as it is.
std::string PrintableName(std::string_view name);

// Writes all of bytes to fd, retrying short writes, interruptions and a
// descriptor that is not ready (a non-blocking terminal); 0 when it was all
// written, otherwise the error number.
int WriteAll(int fd, std::string_view bytes);

// How a file's characters are taken. Detect: UTF-8 when the file starts with
// the byte-order mark, or when its first kUtf8Window bytes (up to a Ctrl-Z) are
// well-formed UTF-8 holding a character above U+007F; code page 437 bytes
// otherwise. Cp437: code page 437 bytes, whatever the file holds.
enum class TextEncoding { Detect, Cp437 };
inline constexpr std::size_t kUtf8Window = 64 * 1024;
// Detect's decision for a file whose first bytes are start (its first
// kUtf8Window bytes, or all of it when it is shorter): true for UTF-8.
bool StartIsUtf8(std::string_view start);

// Tab stops of the text file: every this many characters from a line's first.
inline constexpr std::size_t kTabWidth = 8;

// The line ends of a file, decided by its first CR or LF byte. Dos: a line
// ends at CR, one LF after it is skipped, a lone LF is an ordinary character.
// Unix: CR LF, a lone LF and a lone CR each end a line.
enum class LineEnds { Undecided, Dos, Unix };

// What a line is read as: its characters, taken as its file's encoding says,
// or its bytes as they stand (a part of a file name, which stays bytes).
enum class LineForm { Characters, Bytes };

struct ReadRules {
    TextEncoding encoding = TextEncoding::Detect;
    bool expandTabs = false;  // the text file's tabs become blanks to the next stop
};

// The reader's own state (its buffer and place in it, its rules, the kind
// of line ends, the lines it converted ahead), which only the line reader
// reads: the text layer's own, defined in its lines.h.
struct ReaderState;
struct ReaderStateEnd {
    void operator()(ReaderState* state) const;
};

// Reads the lines of the text file or BULLET.CFG from a file descriptor, or
// from a text held in memory, front to back: the line ends as the file's
// first CR or LF decides, Ctrl-Z or the end of the file ends the text, a
// UTF-8 file's characters become code page 437 (Cp437Form), tabs are
// expanded when the rules say so, and a line keeps its first 255 characters
// (the rest of it is skipped). Made by ReaderForFile or ReaderForText. Its
// fields are what its users read: after a failed read, error holds the error
// number; after each line unknownInLine the number of its characters that
// were written as "?" and lineCut whether characters past its 255th were
// skipped; once the first line is read, utf8 whether the text is read as
// UTF-8; escapeRead whether an ESC has been read. A reader read by pieces
// (NextTextPiece) sets lineGoesOn, and counts unknownInLine, for each piece.
struct TextReader {
    int error = 0;
    int unknownInLine = 0;
    bool lineCut = false;
    bool lineGoesOn = false;
    bool utf8 = false;
    // False only while no ESC has been read: the lines so far hold none,
    // which their reader need not look for.
    bool escapeRead = false;
    std::unique_ptr<ReaderState, ReaderStateEnd> state;
};

enum class ReadStatus { Line, End, Error };

TextReader ReaderForFile(int fd, ReadRules rules = {});
TextReader ReaderForText(std::string_view text, ReadRules rules = {});
// The end test, then one line: End when the text is at its end (nothing read),
// Error when reading failed (reader.error holds errno), otherwise Line.
ReadStatus NextTextLine(TextReader& reader, Str255& line, LineForm form = LineForm::Characters);
// NextTextLine's line of characters as a view, valid until the next read.
// When the line's end stands in the reader's buffer the line is taken there
// at once: as a view of the buffer when it is as it is read (code page 437
// with no tab to expand), otherwise converted into the reader's own lines (a
// UTF-8 line found and converted in one pass with the lines after it,
// handed out one a call); any other line is read by
// NextTextLine into scratch, and the view is of scratch.
ReadStatus NextTextLineView(TextReader& reader, Str255& scratch, std::string_view& line);
// A piece of a line, for a reader read by pieces alone, whose lines may be
// of any length (a text flowed into rows): the line's characters as
// NextTextLine takes them, but never cut, in pieces that are each valid until
// the next read. After a piece, lineGoesOn says whether more of its line
// follows (the last piece may be empty) and unknownInLine counts the piece's
// characters written as "?"; a tab's blanks reach the stops counted from the
// line's start. A line whose end stands in the buffer is one piece where
// NextTextLineView takes it at once, of any length in code page 437 with no
// tab; any other is handed out up to the buffer's end, a tab of code page
// 437, or 255 characters of UTF-8 at a time. End and Error as NextTextLine's.
ReadStatus NextTextPiece(TextReader& reader, std::string_view& piece);

// The UTF-8 form of a code page 437 character's glyph; 0 and 255 show as blanks.
std::string_view GlyphUtf8(std::uint8_t character);
// The code page 437 character whose glyph is the Unicode code point, if any; -1 otherwise.
int Cp437FromUnicode(char32_t codePoint);

// One character of well-formed UTF-8 at the front of a text: its code point
// and how many bytes it takes; codePoint -1 (and length 1) for a byte that
// does not start a well-formed sequence (overlong forms, surrogates and
// anything above U+10FFFF are not well-formed). cut tells that the text ends
// inside a sequence whose bytes so far are a valid beginning.
struct Utf8Char {
    std::int32_t codePoint = -1;
    std::uint8_t length = 1;  // small, so that the whole is returned in a register
    bool cut = false;
};
Utf8Char NextUtf8(std::string_view text);

// What a character of a UTF-8 file becomes in code page 437: the byte whose
// glyph it is (20h-7Eh, 80h-FFh), a stand-in for some punctuation (ASCII, or
// the bullet operator for the bullet) and for the Latin letters the code page
// lacks, nothing for a combining mark, and kNoFormMark for everything else.
// U+0000-U+007F stay the byte they are; no other character ever gives a byte
// below 20h or 7Fh.
inline constexpr char kNoFormMark = '?';
std::string_view Cp437Form(char32_t codePoint);
