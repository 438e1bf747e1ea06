// Bounded texts, centring and padding, date and time texts, ANSI attribute
// sequences, file probing and the DOS text-line reader.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <sys/types.h>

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
    // The character at 1-based position pos; '\0' outside 1..Length().
    char At(std::size_t pos) const;
    // Replaces the character at 1-based position pos; outside 1..Length() nothing changes.
    void Set(std::size_t pos, char c);
    // The first min(n, Length()) characters.
    Str255 Prefix(std::size_t n) const;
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

Str255 operator+(Str255 a, const Str255& b);
Str255 operator+(Str255 a, std::string_view b);
Str255 operator+(Str255 a, const char* b);
Str255 operator+(Str255 a, char c);
// count copies of c.
Str255 Repeat(char c, std::size_t count);

// A PC text-mode attribute: background * 16 + foreground, bit 7 blink.
using ScreenAttribute = std::uint8_t;

constexpr char kEscape = '\x1b';
constexpr char kHardSpace = '\xff';

// Blanks in front so that the text centres on an 80-column line.
Str255 CenterText(const Str255& s);
// Blanks appended up to width; a longer text comes back unchanged.
Str255 PadRight(const Str255& s, int width);
// Decimal digits of n with "0" in front up to width.
Str255 ZeroPad(std::uint16_t n, int width);
// MM-DD-YYYY and HH:MM:SS of the given local time, and of now.
Str255 DateTextOf(const std::tm& when);
Str255 TimeTextOf(const std::tm& when);
Str255 DateText();
Str255 TimeText();
// "a"-"z" to "A"-"Z", everything else unchanged.
char UpperCase(char c);
// ESC [ 0|5 ; background ; foreground m for a PC attribute.
Str255 AnsiAttr(ScreenAttribute a);

// The name a path stands for when a file is opened or created: its first 79 characters.
std::string FilePath(const Str255& path);
// True when the path names an existing regular file that may be opened for
// reading and writing; it is opened and closed again, nothing is read or written.
bool FileExists(const Str255& path);

// Reads DOS text lines from a file descriptor, or from a text held in memory
// when fd is -1: a line ends at CR, one LF after it is skipped, a lone LF is
// an ordinary character, Ctrl-Z or the end of the file ends the text, and a
// line keeps its first 255 characters (the rest of it is skipped).
struct DosTextReader {
    int fd = -1;
    std::string buffer;
    std::size_t pos = 0;
    bool physicalEnd = false;
    int error = 0;  // errno of a failed read
};

enum class ReadStatus { Line, End, Error };

DosTextReader ReaderForFile(int fd);
DosTextReader ReaderForText(std::string_view text);
// The end test, then one line: End when the text is at its end (nothing read),
// Error when reading failed (reader.error holds errno), otherwise Line.
ReadStatus NextDosLine(DosTextReader& reader, Str255& line);

// The UTF-8 form of a code page 437 character's glyph; 0 and 255 show as blanks.
std::string_view GlyphUtf8(std::uint8_t c);
// The code page 437 character whose glyph is the Unicode code point, if any.
int Cp437FromUnicode(char32_t codePoint);
