#include "model_inputs.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

std::uint64_t NextRandom(Random& random) {
    std::uint64_t z = (random.state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::size_t Below(Random& random, std::size_t n) { return static_cast<std::size_t>(NextRandom(random) % n); }

namespace {

bool OneIn(Random& random, std::size_t n) { return Below(random, n) == 0; }

// A number from low to high, both included.
std::size_t Between(Random& random, std::size_t low, std::size_t high) { return low + Below(random, high - low + 1); }

std::string_view Pick(Random& random, std::span<const std::string_view> pieces) {
    return pieces[Below(random, pieces.size())];
}

char RandomByte(Random& random) { return static_cast<char>(Below(random, 256)); }

std::string RandomBytes(Random& random, std::size_t count) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) bytes += RandomByte(random);
    return bytes;
}

// Text as a name or a line has it: letters, digits, blanks and punctuation.
std::string Letters(Random& random, std::size_t length) {
    static constexpr std::string_view kLetters =
        "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 .,:-!'";
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += kLetters[Below(random, kLetters.size())];
    return text;
}

std::string Utf8Of(char32_t point) {
    const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
    if (point < 0x80) return {byte(point)};
    if (point < 0x800) return {byte(0xC0 | point >> 6), byte(0x80 | (point & 0x3F))};
    if (point < 0x10000)
        return {byte(0xE0 | point >> 12), byte(0x80 | (point >> 6 & 0x3F)), byte(0x80 | (point & 0x3F))};
    return {byte(0xF0 | point >> 18), byte(0x80 | (point >> 12 & 0x3F)), byte(0x80 | (point >> 6 & 0x3F)),
            byte(0x80 | (point & 0x3F))};
}

// The line ends of a file: DOS, Unix, lone CRs, or a mix of every kind.
std::string_view LineEnd(Random& random, std::size_t kind) {
    static constexpr std::array<std::string_view, 4> kEnds = {"\r\n", "\n", "\r", "\n\r"};
    return kind < 3 ? kEnds[kind] : Pick(random, kEnds);
}

std::size_t LineEndKind(Random& random) {
    static constexpr std::array<std::size_t, 8> kKinds = {0, 0, 0, 1, 1, 1, 2, 3};
    return kKinds[Below(random, kKinds.size())];
}

constexpr char kCtrlZ = '\x1a';
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// BULLET.CFG.

// The ranges of the numeric lines in file order; 0 for a text line.
constexpr std::array<int, 11> kConfigMaximum = {7, 15, 15, 15, 0, 0, 0, 4, 0, 0, 0};

std::string Hexadecimal(std::size_t value, bool upper) {
    static constexpr std::string_view kDigits[] = {"0123456789abcdef", "0123456789ABCDEF"};
    std::string digits;
    do {
        digits.insert(digits.begin(), kDigits[upper ? 1 : 0][value % 16]);
        value /= 16;
    } while (value > 0);
    return digits;
}

// A number of the line's range in one of the forms the syntax takes.
std::string ValidNumber(Random& random, int maximum) {
    const std::size_t value = Below(random, static_cast<std::size_t>(maximum) + 1);
    const std::string digits = std::to_string(value);
    switch (Below(random, 7)) {
    case 0: return std::string(Between(random, 1, 3), ' ') + digits;
    case 1: return "+" + digits;
    case 2: return "-0";
    case 3: return "$" + Hexadecimal(value, OneIn(random, 2));
    case 4: return std::string(Between(random, 1, 12), '0') + digits;
    default: return digits;
    }
}

// A number the syntax or the range refuses, or one just inside the range's edges.
std::string EdgeNumber(Random& random, int maximum) {
    static constexpr std::array<std::string_view, 16> kRefused = {
        "", " ", "$", "+", "-", "$-1", "+-1", "1 ", "1x", " $F", "$$1", "--0", "0x1", "1\t", "$g", "1.0"};
    static constexpr std::array<std::string_view, 6> kHuge = {"99999999999999999999", "$FFFFFFFFFFFFFFFF", "4294967297",
                                                              "2147483648",           "-2147483648",       "$80000000"};
    const auto max = static_cast<std::size_t>(maximum);
    switch (Below(random, 6)) {
    case 0: return std::to_string(max + Between(random, 1, 300));
    case 1: return "-" + std::to_string(Between(random, 1, max + 1));
    case 2: return "$" + Hexadecimal(max + Between(random, 0, 1), OneIn(random, 2));
    case 3: return std::string(Pick(random, kHuge));
    case 4: return Letters(random, Between(random, 0, 4));
    default: return std::string(Pick(random, kRefused));
    }
}

std::string ConfigText(Random& random) {
    static constexpr std::array<std::string_view, 5> kSuffixes = {".ANS", ".MON", ".ASC", "", "\\x/.."};
    switch (Below(random, 6)) {
    case 0: return "";
    case 1: return Letters(random, Between(random, 250, 300));
    case 2:
        return Letters(random, Between(random, 0, 10)) + Utf8Of(static_cast<char32_t>(Between(random, 0x80, 0x2FFF)));
    case 3: return Letters(random, Between(random, 0, 6)) + RandomBytes(random, Between(random, 1, 6));
    case 4: return std::string(Pick(random, kSuffixes));
    default: return Letters(random, Between(random, 1, 40));
    }
}

}  // namespace

// Eleven lines as a SysOp writes them, every number valid or one of them
// not (the lines after it unread), sometimes fewer or more lines, a Ctrl-Z
// or a byte-order mark.
std::string MakeConfigInput(Random& random) {
    const std::size_t kind = LineEndKind(random);
    const std::size_t lines = OneIn(random, 6) ? Below(random, 11) : OneIn(random, 10) ? Between(random, 12, 14) : 11;
    const std::size_t badLine = OneIn(random, 2) ? lines : Below(random, kConfigMaximum.size());
    std::string text = OneIn(random, 10) ? std::string(kByteOrderMark) : "";
    for (std::size_t n = 0; n < lines; ++n) {
        const int maximum = n < kConfigMaximum.size() ? kConfigMaximum[n] : 0;
        if (maximum == 0) text += ConfigText(random);
        else text += n == badLine ? EdgeNumber(random, maximum) : ValidNumber(random, maximum);
        if (n + 1 < lines || OneIn(random, 2)) text += LineEnd(random, kind);
    }
    if (OneIn(random, 8)) text.insert(Below(random, text.size() + 1), 1, kCtrlZ);
    return text;
}

namespace {

// The text file.

// The bytes of no well-formed sequence: a continuation alone, overlong forms,
// a surrogate, past U+10FFFF, leads that start none, and sequences cut by the
// byte after them.
constexpr std::array<std::string_view, 16> kMalformed = {"\x80",
                                                         "\xBF",
                                                         "\xC0\x80",
                                                         "\xC1\xBF",
                                                         "\xE0\x80\x80",
                                                         "\xED\xA0\x80",
                                                         "\xF0\x80\x80\x80",
                                                         "\xF4\x90\x80\x80",
                                                         "\xF5\x80\x80\x80",
                                                         "\xF8",
                                                         "\xFF",
                                                         "\xC3",
                                                         "\xE2\x80",
                                                         "\xF0\x9F\x98",
                                                         "\xE2",
                                                         "\xC3\xC3"};

// Characters whose forms are longer than their bytes or need a look beyond
// the direct table: (C), (R), 1/2, the per mille sign, TM, the ellipsis, a
// hard space, the euro, a byte-order mark inside a line, U+FFFD.
constexpr std::array<char32_t, 10> kLongForms = {0xA9,   0xAE, 0xBD,   0x2030, 0x2122,
                                                 0x2026, 0xA0, 0x20AC, 0xFEFF, 0xFFFD};

// A character of a UTF-8 line, by where the reader takes it.
std::string Utf8Piece(Random& random) {
    switch (Below(random, 8)) {
    case 0: return Utf8Of(static_cast<char32_t>(Between(random, 0xC0, 0xFF)));      // accented letters
    case 1: return Utf8Of(static_cast<char32_t>(Between(random, 0x2000, 0x203F)));  // quotes, dashes
    case 2: return Utf8Of(static_cast<char32_t>(Between(random, 0x2500, 0x25FF)));  // box drawing, blocks
    case 3: return Utf8Of(static_cast<char32_t>(Between(random, 0x80, 0x25FF)));    // the direct table
    case 4: return Utf8Of(kLongForms[Below(random, kLongForms.size())]);
    case 5: return Utf8Of(static_cast<char32_t>(Between(random, 0x1F600, 0x1F64F)));  // four bytes, no form
    case 6: {
        const auto point = static_cast<char32_t>(Between(random, 0x80, 0x10FFFF));
        return Utf8Of(point >= 0xD800 && point <= 0xDFFF ? point - 0x800 : point);
    }
    default: return Utf8Of(static_cast<char32_t>(Between(random, 0x100, 0x7FF)));
    }
}

// What a text's line is made of: runs of plain text (some longer than the
// reader's blocks), tabs, control bytes and "?" (which the count of unknown
// characters must not take for its own), characters, and now and then bytes
// of no sequence.
std::string LinePiece(Random& random, bool malformed) {
    static constexpr std::array<std::string_view, 6> kBytes = {"\t", "\t\t", "?", "\x01", "\x1b", "\x7f"};
    switch (Below(random, 10)) {
    case 0:
    case 1: return Letters(random, Between(random, 1, 8));
    case 2: return Letters(random, Between(random, 9, 70));
    case 3: return std::string(Pick(random, kBytes));
    case 4: return malformed && OneIn(random, 2) ? std::string(Pick(random, kMalformed)) : Utf8Piece(random);
    default: return Utf8Piece(random);
    }
}

// What a code page 437 line is made of: letters, the frame's characters and
// other bytes from 80h up (seldom a well-formed sequence), tabs and control
// bytes.
std::string Cp437Piece(Random& random) {
    static constexpr std::array<std::string_view, 5> kBytes = {"\t", "?", "\x01", "\x1b", "\x7f"};
    switch (Below(random, 4)) {
    case 0: return Letters(random, Between(random, 1, 40));
    case 1: return std::string(Pick(random, kBytes));
    default: {
        std::string bytes;
        for (std::size_t n = Between(random, 1, 3); n > 0; --n) bytes += static_cast<char>(Between(random, 0x80, 0xFF));
        return bytes;
    }
    }
}

// A line of about the characters asked for (a piece of a UTF-8 line counted
// as one, any other piece as its bytes).
std::string TextLine(Random& random, std::size_t characters, bool utf8, bool malformed) {
    std::string line;
    for (std::size_t counted = 0; counted < characters;) {
        const std::string piece = utf8 ? LinePiece(random, malformed) : Cp437Piece(random);
        counted += !utf8 || static_cast<unsigned char>(piece[0]) < 0x80 ? piece.size() : 1;
        line += piece;
    }
    return line;
}

// Line lengths around the places where the reader changes: none, short,
// many bytes but below 255, about 255, well past it.
std::size_t LineLength(Random& random) {
    switch (Below(random, 8)) {
    case 0: return 0;
    case 1:
    case 2:
    case 3: return Between(random, 1, 60);
    case 4: return Between(random, 60, 200);
    case 5:
    case 6: return Between(random, 240, 270);
    default: return Between(random, 270, 600);
    }
}

}  // namespace

// The first byte chooses as the check reads it: the pieces (all its bits),
// the text moved onto the 64 KiB mark (bits 4 and 5, a quarter of the
// inputs), code page 437 (bit 6, a quarter), tabs expanded (bit 7, half).
// The text: lines of one kind of line end or a mix, a byte-order mark now
// and then, UTF-8 or code page 437 text with or without malformed bytes,
// a Ctrl-Z or a cut sequence near the end, an end without a line end. On
// the mark, the text's first bytes hold a sequence or a line end that the
// mark cuts.
std::string MakeDosLineInput(Random& random) {
    constexpr std::size_t kMaxText = 16 * 1024 - 1;
    constexpr std::uint8_t kAtTheMarkBits = 0x30;
    std::uint8_t choice = static_cast<std::uint8_t>(Below(random, 256));
    const bool atTheMark = OneIn(random, 4);
    choice = static_cast<std::uint8_t>(atTheMark ? choice | kAtTheMarkBits : choice & ~0x10);
    choice = static_cast<std::uint8_t>(OneIn(random, 4) ? choice | 0x40 : choice & ~0x40);
    const bool byteOrderMark = OneIn(random, 6);
    const bool utf8 = !OneIn(random, 4);
    const bool malformed = OneIn(random, byteOrderMark || atTheMark ? 2 : 8);
    const std::size_t kind = LineEndKind(random);
    static constexpr std::array<std::size_t, 4> kBudgets = {40, 400, 4000, kMaxText};
    const std::size_t budget = Between(random, 1, kBudgets[Below(random, kBudgets.size())]);

    std::string text = byteOrderMark ? std::string(kByteOrderMark) : "";
    if (atTheMark && OneIn(random, 2)) {
        text += Letters(random, Between(random, 12, 16));
        text += OneIn(random, 3) ? std::string(LineEnd(random, kind)) : LinePiece(random, malformed);
    }
    while (text.size() < budget) {
        text += TextLine(random, LineLength(random), utf8, malformed);
        text += LineEnd(random, kind);
    }
    if (OneIn(random, 4)) text.erase(text.size() - 1);  // no line end at the end, or half of CR LF
    if (OneIn(random, 8)) text += Pick(random, kMalformed);
    if (OneIn(random, 8)) text.insert(Below(random, text.size() + 1), 1, kCtrlZ);
    return static_cast<char>(choice) + text.substr(0, kMaxText);
}

namespace {

// What the console device receives.

// The colours of a bulletin's rows: a reset, the background and a bright or
// plain foreground, as the composer writes them.
std::string BulletinColor(Random& random) {
    return "\x1b[0;4" + std::to_string(Below(random, 8)) + (OneIn(random, 2) ? ";1" : "") + ";3" +
           std::to_string(Below(random, 8)) + "m";
}

// Any colour sequence: one to seven parameters, with a reset first or not,
// some longer than the driver's known colours keep.
std::string AnyColor(Random& random) {
    static constexpr std::array<std::string_view, 12> kParameters = {"0",  "1",  "5",  "7",  "2",  "22",
                                                                     "39", "49", "00", "31", "44", "99999"};
    std::string sequence = "\x1b[";
    for (std::size_t n = Between(random, 1, 7); n > 0; --n) {
        sequence += OneIn(random, 3) ? std::string(Pick(random, kParameters))
                                     : std::to_string(Between(random, 3, 4) * 10 + Below(random, 8));
        if (n > 1) sequence += ';';
    }
    return sequence + "m";
}

// Everything else a console device is sent: other colours, sequences cut,
// foreign and too long, cursor moves, clears, strings ended or not, control
// bytes inside sequences, C0 and C1 bytes, the frame's characters.
constexpr std::array<std::string_view, 60> kAnsiPieces = {
    "\x1b[1m",
    "\x1b[5;31m",
    "\x1b[m",
    "\x1b[;44m",
    "\x1b[0m",
    "\x1b[7m",
    "\x1b[0;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;34m",
    "\x1b[0;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;34m",
    "\x1b[99999;31m",
    "\x1b[0;3",
    "\x1b[",
    "\x1b",
    "\x1b[2A",
    "\x1b[B",
    "\x1b[5C",
    "\x1b[80D",
    "\x1b[10;20H",
    "\x1b[;5f",
    "\x1b[99;99H",
    "\x1b[H",
    "\x1b[s",
    "\x1b[u",
    "\x1b[2J",
    "\x1b[K",
    "\x1b[1K",
    "\x1b[6n",
    "\x1b[9A",
    "\x1b[25B",
    "\x1b[?25l",
    "\x1b[>c",
    "\x1b[1:2m",
    "\x1b[1 q",
    "\x1b]0;title\a",
    "\x1b]0;a title that never ends",
    "\x1bP1$r\x1b\\",
    "\x1b_apc\x1b\\",
    "\x1b^pm\x18",
    "\x1bXsos\x1b\\",
    "\x1b]str\x1a",
    "\x1b"
    "c",
    "\x1b(B",
    "\x1b[1\x18",
    "\x1b[3\x1a",
    "\x1b[1\xBAok",
    "\x1b\xCD",
    "\x1b[4\n5m",
    "\x1b[7\r",
    "\t",
    "\r",
    "\n",
    "\r\n",
    "\a",
    "\b",
    "\x01\x1f",
    "\x7f",
    "\x9b",
    "\xb3",
    "\xba",
    "\xcd",
    "\x1b[0;44;1;37m",
};

// A text run: plain letters, or code page 437 bytes, some wider than a row.
std::string AnsiText(Random& random) {
    const std::size_t length = OneIn(random, 4) ? Between(random, 60, 200) : Between(random, 1, 20);
    if (OneIn(random, 3)) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(Between(random, 0x20, 0xFF));
        return text;
    }
    return Letters(random, length);
}

std::string AnsiMix(Random& random, std::size_t pieces) {
    std::string bytes;
    for (std::size_t i = 0; i < pieces; ++i) {
        if (OneIn(random, 3)) bytes += AnsiText(random);
        else if (OneIn(random, 4)) bytes += OneIn(random, 2) ? BulletinColor(random) : AnyColor(random);
        else bytes += Pick(random, kAnsiPieces);
    }
    return bytes;
}

// The widths of a bulletin's texts: the standard 75, any up to it, wider
// ones that wrap, and those whose rows are one cell short of a multiple of
// 80, just that, or one past (the frame adds four).
std::size_t RowTextLength(Random& random) {
    switch (Below(random, 4)) {
    case 0: return 75;
    case 1: return Below(random, 76);
    case 2: return Between(random, 76, 250);
    default: return 80 * Between(random, 1, 3) - 4 + Below(random, 3) - 1;
    }
}

// A bulletin's rows as the composer writes them: a blank, the frame's colour
// and vertical, the text's colour and the text, the frame again, CR LF; the
// rows of one or two shapes, now and then a piece of the mix among them. In
// a feed of the other kind the colours come after the text, more bytes
// after it than a bulletin's frame and CR LF.
std::string BulletinRows(Random& random, std::size_t rows) {
    const std::string frame = BulletinColor(random);
    const std::string colors[] = {BulletinColor(random), OneIn(random, 2) ? AnyColor(random) : BulletinColor(random)};
    const std::size_t shapes = Between(random, 1, 2);
    const bool colorsAfter = OneIn(random, 4);
    const std::size_t mixed = Between(random, 4, 200);
    std::string bytes;
    for (std::size_t row = 0; row < rows; ++row) {
        const std::string text = Letters(random, RowTextLength(random));
        const std::string& color = colors[Below(random, shapes)];
        if (colorsAfter) bytes += " " + text + frame + "\xBA" + color + "ab\r\n";
        else bytes += " " + frame + "\xBA" + color + " " + text + frame + "\xBA\r\n";
        if (OneIn(random, mixed)) bytes += AnsiMix(random, Between(random, 1, 3));
    }
    return bytes;
}

// Rows that --view's text form makes straight from their bytes (text,
// colours, tabs and glyphs within 79 cells, then CR LF), blanks now and then
// at their end, in runs; among them now and then a row that stops them: a
// move up into their rows and a draw there, a piece of the mix, rows at and
// past the width of the page.
std::string PlainRows(Random& random, std::size_t rows) {
    static constexpr std::string_view kGlyphs = std::string_view("\0\xFF\xBA\x01\x7F", 5);
    std::string bytes;
    for (std::size_t row = 0; row < rows; ++row) {
        switch (Below(random, 16)) {
        case 0:
            bytes += "\x1b[" + std::to_string(Between(random, 1, 24)) + "A\x1b[" + std::to_string(Below(random, 79)) +
                     "C" + Letters(random, Below(random, 4)) + "\r\n";
            break;
        case 1: bytes += Pick(random, kAnsiPieces); break;
        case 2: bytes += Letters(random, Between(random, 76, 82)) + "\r\n"; break;
        case 3: bytes += std::string(Between(random, 1, 10), '\t') + "x\r\n"; break;
        default:
            for (std::size_t part = Between(random, 1, 4); part > 0; --part) {
                bytes += OneIn(random, 2) ? BulletinColor(random) : AnyColor(random);
                bytes += Letters(random, Below(random, 20)) + std::string(OneIn(random, 3) ? Below(random, 6) : 0, ' ');
                if (OneIn(random, 6)) bytes += kGlyphs[Below(random, kGlyphs.size())];
            }
            bytes += "\r\n";
        }
    }
    return bytes;
}

// What may follow a feed's rows: the page's worth of line feeds after a
// split, or one too few after the cursor goes up, a sequence open across
// them, the mix.
std::string AfterRows(Random& random) {
    switch (Below(random, 5)) {
    case 0: return std::string(Between(random, 20, 40), '\n');
    case 1: return "\x1b[" + std::to_string(Between(random, 1, 24)) + "A" + std::string(Between(random, 20, 40), '\n');
    case 2: return "\x1b[7" + std::string(Between(random, 20, 60), '\n') + "m";
    case 3: return AnsiMix(random, Between(random, 1, 40));
    default: return "";
    }
}

}  // namespace

// The first three bytes: the pieces and the host terminal's columns and
// rows. Then what the console device receives: a mix of every kind of
// byte, a bulletin's rows (long enough, with the rows after them, for the
// pass of a large feed), rows the text form takes straight, or a large run
// of text before line feeds.
std::string MakeAnsiInput(Random& random) {
    std::string bytes = RandomBytes(random, 3);
    switch (Below(random, 5)) {
    case 0: bytes += AnsiMix(random, Between(random, 1, 150)); break;
    case 1:
    case 2:
        bytes += AnsiMix(random, Below(random, 3)) + BulletinRows(random, Between(random, 10, 80)) + AfterRows(random);
        break;
    case 3: bytes += AnsiMix(random, Below(random, 3)) + PlainRows(random, Between(random, 30, 120)); break;
    default:
        bytes += Letters(random, Between(random, 400, 2500)) + std::string(Between(random, 20, 40), '\n') +
                 AnsiMix(random, Below(random, 5));
    }
    return bytes;
}

namespace {

// The rows of a bulletin.

// Every style's vertical and horizontal (the colour form puts colours around
// each vertical in a row), blanks, a backslash, an escape, other bytes.
std::string RowText(Random& random, std::size_t length) {
    static constexpr std::string_view kFrame = "\xBA\xB3\xCD\xC4";
    std::string text = Letters(random, length);
    const std::size_t others = OneIn(random, 2) ? 0 : Between(random, 1, 6);
    for (std::size_t i = 0; i < others && !text.empty(); ++i) {
        const std::size_t at = Below(random, text.size());
        switch (Below(random, 4)) {
        case 0: text[at] = '\\'; break;
        case 1: text[at] = '\x1b'; break;
        case 2: text[at] = RandomByte(random); break;
        default: text[at] = kFrame[Below(random, kFrame.size())];
        }
    }
    return text;
}

// Lengths where a row's form changes: none, short, the limits of the names
// in the footer (31 and 38), the body's 75, and about 255.
std::size_t RowLength(Random& random) {
    static constexpr std::array<std::size_t, 6> kEdges = {31, 38, 75, 160, 230, 255};
    switch (Below(random, 4)) {
    case 0: return Below(random, 20);
    case 1: return kEdges[Below(random, kEdges.size())] + Below(random, 5) - 2;
    case 2: return Between(random, 200, 299);
    default: return Below(random, 300);
    }
}

// A string as TakeRandomLengthString reads it back: each backslash doubled,
// a backslash and another byte after it.
std::string Escaped(const std::string& text) {
    std::string escaped;
    for (const char c : text) escaped += c == '\\' ? "\\\\" : std::string(1, c);
    return escaped + "\\e";
}

}  // namespace

// Three names (board, SysOp, scroll-stop text), the line, and the twelve
// bytes at the end that the numbers are taken from (colours, style, date
// and time).
std::string MakeComposeInput(Random& random) {
    std::string bytes;
    for (int name = 0; name < 3; ++name) bytes += Escaped(RowText(random, RowLength(random)));
    return bytes + RowText(random, RowLength(random)) + RandomBytes(random, 12);
}

// The line, and the four bytes at the end that the colours and the style are
// taken from.
std::string MakeBodyRowInput(Random& random) { return RowText(random, RowLength(random)) + RandomBytes(random, 4); }

namespace {

// A display file: a bulletin's or any ANSI art's bytes, and what a SAUCE
// record at its end may hold.

// What a BBS would read as its own codes, sequences beyond a DOS terminal,
// and the bytes that decide a file's line ends and encoding.
constexpr std::string_view kDisplayPieces[] = {
    "|07",
    "|15Hello|00",
    "|",
    "@CLS@",
    "@-",
    "\x01"
    "c",
    "\x01",
    "\x03"
    "5",
    "\x1b[38;5;200m",
    "\x1b[48;2;1;2;3m",
    "\x1b[?7h",
    "\x1b[1;1H",
    "\x1b[2J\x1b[H",
    "\x1b[5C",
    "\x1b]8;;http://x\x1b\\",
    "\xEF\xBB\xBF",
    "\xC3\xA9",
    "\xE2\x94\x80",
    "\xDB\xB1",
    "\x0c",
    "\x0b",
    "\x1a",
};

// A row that fills the 80th column, a row of some other width, its line end.
std::string DisplayRow(Random& random) {
    const std::size_t width = OneIn(random, 3) ? 80 : OneIn(random, 2) ? Between(random, 81, 170) : Below(random, 80);
    return Letters(random, width) + std::string(LineEnd(random, Below(random, 4)));
}

std::string DisplayBody(Random& random) {
    std::string bytes;
    const std::size_t pieces = Between(random, 1, 40);
    for (std::size_t i = 0; i < pieces; ++i) {
        switch (Below(random, 5)) {
        case 0: bytes += DisplayRow(random); break;
        case 1: bytes += Pick(random, kDisplayPieces); break;
        case 2: bytes += AnsiMix(random, Between(random, 1, 6)); break;
        case 3: bytes += BulletinRows(random, Between(random, 1, 30)); break;
        default: bytes += Utf8Of(static_cast<char32_t>(Between(random, 0xA0, 0x2FFF)));
        }
    }
    return bytes;
}

// Little-endian, as the record holds its numbers.
std::string LittleEndian(std::uint64_t value, std::size_t bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

std::string Padded(std::string text, std::size_t size, char pad) {
    text.resize(size, pad);
    return text;
}

// A SAUCE record for a file of bodySize bytes: sound, or with one field
// made wrong; now and then a comment block before it, counted or not.
std::string SauceOf(Random& random, std::size_t bodySize) {
    static constexpr std::string_view kFonts[] = {"IBM VGA", "IBM VGA 437", "Amiga Topaz 1+", "Comic Sans", ""};
    static constexpr std::string_view kDates[] = {"20261231", "19940301", "2026133", "20260230", "abcdefgh"};
    const std::size_t comments = OneIn(random, 3) ? Between(random, 1, 3) : 0;
    std::string block;
    if (comments > 0 || OneIn(random, 8)) {
        block = "COMNT";
        for (std::size_t i = 0; i < std::max<std::size_t>(comments, 1); ++i)
            block += Padded(Letters(random, 30), 64, ' ');
    }
    std::string record = "SAUCE00";
    record += Padded(Letters(random, Between(random, 0, 35)), 35, ' ');
    record += Padded(Letters(random, Between(random, 0, 20)), 20, ' ');
    record += Padded(Letters(random, Between(random, 0, 20)), 20, OneIn(random, 2) ? ' ' : '\0');
    record += Pick(random, kDates);
    record.resize(7 + 35 + 20 + 20 + 8, '0');
    record += LittleEndian(OneIn(random, 4) ? Below(random, 100000) : bodySize, 4);
    record += static_cast<char>(OneIn(random, 6) ? Below(random, 9) : 1);  // a character file, mostly
    record += static_cast<char>(Below(random, 4));                         // ASCII, ANSi, ANSiMation, RIP
    record += LittleEndian(OneIn(random, 4) ? Below(random, 300) : 80, 2);
    record += LittleEndian(Below(random, 60), 2);
    record += LittleEndian(0, 4);
    record += static_cast<char>(OneIn(random, 5) ? Below(random, 256) : comments);
    record += static_cast<char>(OneIn(random, 4) ? Below(random, 256) : Below(random, 2));
    record += Padded(std::string(Pick(random, kFonts)), 22, '\0');
    const std::string lead = OneIn(random, 5) ? "" : "\x1a";
    return lead + block + record;
}

}  // namespace

// The first byte: what the file is meant to be, the size of its pieces and
// whether text comes before it. Then what a BBS sends: rows, sequences, codes
// and characters, and often a SAUCE record at its end.
std::string MakeDisplayFileInput(Random& random) {
    std::string bytes = RandomBytes(random, 1);
    const std::string body = DisplayBody(random);
    bytes += body;
    if (!OneIn(random, 3)) bytes += SauceOf(random, body.size());
    return bytes;
}

namespace {

// The text flowed by --wrap.

// A word of the lengths where the rows change: short ones mostly, some about
// a row's 75 characters and some past what three rows hold.
std::string FlowWord(Random& random) {
    static constexpr std::array<std::size_t, 8> kLongest = {3, 6, 9, 12, 74, 77, 150, 320};
    const std::size_t longest = OneIn(random, 6) ? kLongest[Below(random, kLongest.size())] : 8;
    std::string word = Letters(random, Between(random, 1, longest));
    for (char& c : word)
        if (c == ' ') c = OneIn(random, 4) ? '\t' : '_';  // a tab is a character to the flow
    return word;
}

// A line's start: blanks (four and more keep it), a list item's marker or
// one that is not, or nothing.
std::string FlowLineStart(Random& random) {
    static constexpr std::array<std::string_view, 14> kMarkers = {
        "* ", "- ", "+ ", "1. ", "12) ", "123.    ", "7.     ", "1234. ", "*bold* ", "-5 ", "1.x ", "- ", "9)", "+  "};
    switch (Below(random, 6)) {
    case 0: return std::string(Between(random, 1, 3), ' ');
    case 1: return std::string(Between(random, 4, 9), ' ');
    case 2:
    case 3: return std::string(Below(random, 4), ' ') + std::string(Pick(random, kMarkers));
    default: return "";
    }
}

}  // namespace

// The first byte seeds how each line is cut into pieces; then lines of
// words, one blank apart mostly, sometimes more, with blanks at their ends,
// blank lines and lines of blanks among them.
std::string MakeWrapInput(Random& random) {
    std::string bytes = RandomBytes(random, 1);
    const std::size_t lines = Between(random, 1, OneIn(random, 4) ? 60 : 12);
    for (std::size_t n = 0; n < lines; ++n) {
        if (OneIn(random, 8)) {
            bytes += std::string(Below(random, 10), ' ') + "\n";
            continue;
        }
        bytes += FlowLineStart(random);
        const std::size_t words = Between(random, 1, OneIn(random, 5) ? 80 : 12);
        for (std::size_t w = 0; w < words; ++w) {
            if (w > 0) bytes += std::string(OneIn(random, 8) ? Between(random, 2, 5) : 1, ' ');
            bytes += FlowWord(random);
        }
        if (OneIn(random, 5)) bytes += std::string(Between(random, 1, 300), ' ');
        if (n + 1 < lines || OneIn(random, 2)) bytes += "\n";
    }
    return bytes;
}
