// The line reader and the UTF-8 decoder from arbitrary bytes, held in memory
// and read from a descriptor that delivers the bytes in pieces, against a
// model of the reading rules: the line ends the first CR or LF decides, UTF-8
// found by the byte-order mark or in the first 64 KiB, its characters
// converted, tabs expanded, 255 characters a line. A code page 437 file with
// DOS line ends is also checked against the plain DOS rules.
//
// The first byte of an input chooses: all its bits how the bytes are split,
// bits 4 and 5 together that the text is moved onto the 64 KiB mark (ASCII
// put in front) and read from a file, bit 6 the Cp437 choice, bit 7 whether
// tabs are expanded. The rest is the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "checks.h"
#include "require.h"
#include "text/text.h"

namespace {

constexpr char kReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kCtrlZ = '\x1a';
constexpr char kTabByte = '\t';
constexpr std::size_t kMaxLine = 255;
constexpr std::string_view kMark = "\xEF\xBB\xBF";

struct Lines {
    std::vector<std::string> text;
    std::vector<int> unknown;  // characters written as "?" in each line
    // Each line whole, as a reader by pieces gives it, and its characters written as "?".
    std::vector<std::string> whole;
    std::vector<int> wholeUnknown;
};

// The DOS rules: a line ends at CR and one LF after it is skipped; Ctrl-Z or
// the end of the bytes ends the text; a line keeps its first 255 characters.
std::vector<std::string> DosModelLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < text.size() && text[i] != kCtrlZ) {
        std::size_t end = text.find_first_of(std::string_view("\r\x1a", 2), i);
        if (end == std::string_view::npos) end = text.size();
        lines.emplace_back(text.substr(i, std::min(end - i, kMaxLine)));
        i = end;
        if (i < text.size() && text[i] == kReturn) {
            ++i;
            if (i < text.size() && text[i] == kLineFeed) ++i;
        }
    }
    return lines;
}

// A sequence of the given length decoded without the decoder: -1 unless its
// continuation bytes are 10xxxxxx and its code point is no overlong form, no
// surrogate and at most U+10FFFF.
std::int32_t ModelCodePoint(std::string_view bytes, std::size_t length) {
    if (bytes.size() < length) return -1;
    static constexpr std::int32_t kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    static constexpr std::int32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    std::int32_t point = static_cast<unsigned char>(bytes[0]) & kLeadBits[length];
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[i]);
        if ((next & 0xC0) != 0x80) return -1;
        point = (point << 6) | (next & 0x3F);
    }
    if (point < kSmallest[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) return -1;
    return point;
}

std::size_t LengthOfLead(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xC0 && lead <= 0xDF) return 2;
    return 0;
}

// Whether the bytes are the beginning of some well-formed sequence: every
// lead's range of second bytes includes 80h or BFh, so those two completions
// are the only ones to try.
bool ValidBeginning(std::string_view bytes) {
    const std::size_t length = LengthOfLead(static_cast<unsigned char>(bytes[0]));
    if (length <= bytes.size()) return false;
    for (const char fill : {'\x80', '\xBF'}) {
        std::string completed(bytes);
        completed.resize(length, fill);
        if (ModelCodePoint(completed, length) >= 0) return true;
    }
    return false;
}

// The well-formed character at the front of bytes: its code point and length,
// or -1.
std::pair<std::int32_t, std::size_t> ModelChar(std::string_view bytes) {
    const std::size_t length = LengthOfLead(static_cast<unsigned char>(bytes[0]));
    if (length == 0) return {-1, 1};
    return {ModelCodePoint(bytes, length), length};
}

bool ModelIsUtf8(std::string_view text, TextEncoding encoding) {
    if (encoding == TextEncoding::Cp437) return false;
    if (text.substr(0, kMark.size()) == kMark) return true;
    std::string_view window = text.substr(0, kUtf8Window);
    const std::size_t ctrlZ = window.find(kCtrlZ);
    const bool atMark = window.size() == kUtf8Window && ctrlZ == window.npos;
    window = window.substr(0, ctrlZ);
    bool above = false;
    for (std::size_t i = 0; i < window.size();) {
        if (static_cast<unsigned char>(window[i]) < 0x80) {
            ++i;
            continue;
        }
        const auto [point, length] = ModelChar(window.substr(i));
        if (point < 0) return atMark && ValidBeginning(window.substr(i));
        above = true;
        i += length;
    }
    return above;
}

// One line's bytes as the rules make them, cut to most characters at the end.
std::string ModelLine(std::string_view bytes, bool utf8, bool expandTabs, int& unknown, std::size_t most = kMaxLine) {
    std::string line;
    for (std::size_t i = 0; i < bytes.size() && line.size() < most;) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (bytes[i] == kTabByte && expandTabs) {
            line.append(kTabWidth - line.size() % kTabWidth, ' ');
            ++i;
            continue;
        }
        if (!utf8 || byte < 0x80) {
            line += bytes[i++];
            continue;
        }
        const auto [point, length] = ModelChar(bytes.substr(i));
        if (point < 0) {
            line += bytes[i++];
            continue;
        }
        const std::string_view form = Cp437Form(static_cast<char32_t>(point));
        if (form == "?") ++unknown;
        line += form;
        i += length;
    }
    return line.substr(0, most);
}

Lines ModelLines(std::string_view text, ReadRules rules) {
    const bool utf8 = ModelIsUtf8(text, rules.encoding);
    std::size_t i = utf8 && text.substr(0, kMark.size()) == kMark ? kMark.size() : 0;
    LineEnds ends = LineEnds::Undecided;
    Lines lines;
    while (i < text.size() && text[i] != kCtrlZ) {
        std::size_t end = i;
        while (end < text.size() && text[end] != kCtrlZ && text[end] != kReturn &&
               !(text[end] == kLineFeed && ends != LineEnds::Dos))
            ++end;
        int unknown = 0;
        lines.text.push_back(ModelLine(text.substr(i, end - i), utf8, rules.expandTabs, unknown));
        lines.unknown.push_back(unknown);
        unknown = 0;
        lines.whole.push_back(ModelLine(text.substr(i, end - i), utf8, rules.expandTabs, unknown, text.size() * 8));
        lines.wholeUnknown.push_back(unknown);
        i = end;
        if (i == text.size() || text[i] == kCtrlZ) break;
        if (ends == LineEnds::Undecided) ends = text[i] == kLineFeed ? LineEnds::Unix : LineEnds::Dos;
        if (text[i++] == kReturn && i < text.size() && text[i] == kLineFeed) ++i;
    }
    return lines;
}

// The line as a Str255 or as a view, in turn as the seed's bits say, so that
// both ways meet every boundary, and each after the other.
ReadStatus ReadLine(TextReader& reader, Str255& line, std::string_view& view, bool asView) {
    if (asView) return NextTextLineView(reader, line, view);
    const ReadStatus status = NextTextLine(reader, line);
    view = line.View();
    return status;
}

void CheckReader(TextReader& reader, const Lines& expected, std::uint8_t seed) {
    Str255 line;
    std::string_view view;
    const auto asView = [seed](std::size_t n) { return ((seed >> (n % 8)) & 1) != 0; };
    for (std::size_t n = 0; n < expected.text.size(); ++n) {
        Require(ReadLine(reader, line, view, asView(n)) == ReadStatus::Line, "every line of the text is read");
        Require(view.size() <= kMaxLine, "a line holds at most 255 characters");
        Require(view == expected.text[n], "a line holds what the rules give");
        Require(reader.unknownInLine == expected.unknown[n], "the characters written as ? are counted");
    }
    // Reading on at the end keeps giving the end.
    for (int again = 0; again < 3; ++again)
        Require(ReadLine(reader, line, view, asView(again)) == ReadStatus::End, "the text ends after its last line");
}

// The text read by pieces, as a flowed text is: each line's pieces joined
// are the line whole, never cut, and a UTF-8 piece or one of tab's blanks
// is at most 255 characters.
void CheckPieceReader(TextReader& reader, const Lines& expected) {
    std::string_view piece;
    for (std::size_t n = 0; n < expected.whole.size(); ++n) {
        std::string line;
        int unknown = 0;
        do {
            Require(NextTextPiece(reader, piece) == ReadStatus::Line, "every line of the text is read by pieces");
            Require(!reader.utf8 || piece.size() <= kMaxLine, "a UTF-8 piece holds at most 255 characters");
            line += piece;
            unknown += reader.unknownInLine;
        } while (reader.lineGoesOn);
        Require(line == expected.whole[n], "a line's pieces hold the line whole");
        Require(unknown == expected.wholeUnknown[n], "the characters of a line's pieces written as ? are counted");
    }
    for (int again = 0; again < 3; ++again)
        Require(NextTextPiece(reader, piece) == ReadStatus::End, "the text read by pieces ends after its last line");
}

// The reader read by lines (as views or not, as the seed says) or by pieces.
enum class ReadBy { Lines, Pieces };
void CheckReading(TextReader& reader, const Lines& expected, std::uint8_t seed, ReadBy by) {
    if (by == ReadBy::Lines) CheckReader(reader, expected, seed);
    else CheckPieceReader(reader, expected);
}

// The pieces a descriptor delivers: up to 32 of 1-16 bytes chosen by the seed,
// then the rest at once, so that CR, LF, Ctrl-Z and the bytes of a UTF-8
// sequence fall on every boundary.
std::vector<std::string_view> Pieces(std::string_view text, std::uint8_t seed) {
    std::vector<std::string_view> pieces;
    std::uint32_t state = seed;
    while (!text.empty()) {
        state = state * 1103515245u + 12345u;
        const std::size_t size = pieces.size() < 32 ? 1 + (state >> 16) % 16 : text.size();
        pieces.push_back(text.substr(0, size));
        text.remove_prefix(pieces.back().size());
    }
    return pieces;
}

// A packet socket keeps the pieces apart: each read takes exactly one.
void CheckDescriptorReader(std::string_view text, std::uint8_t seed, ReadRules rules, const Lines& expected,
                           ReadBy by) {
    int ends[2];
    Require(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) == 0, "socketpair");
    for (const std::string_view piece : Pieces(text, seed)) {
        const ssize_t sent = send(ends[1], piece.data(), piece.size(), MSG_DONTWAIT);
        Require(sent == static_cast<ssize_t>(piece.size()), "a piece fits the socket");
    }
    Require(close(ends[1]) == 0, "close of the writing end");
    TextReader reader = ReaderForFile(ends[0], rules);
    CheckReading(reader, expected, seed, by);
    Require(reader.error == 0, "reading the socket succeeded");
    Require(close(ends[0]) == 0, "close of the reading end");
}

// A text past the 64 KiB mark, read from a file in memory as from a disk file.
void CheckFileReader(std::string_view text, std::uint8_t seed, ReadRules rules, const Lines& expected, ReadBy by) {
    const int fd = memfd_create("text", MFD_CLOEXEC);
    Require(fd >= 0, "memfd_create");
    Require(write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()), "the text is written");
    Require(lseek(fd, 0, SEEK_SET) == 0, "back to the start");
    TextReader reader = ReaderForFile(fd, rules);
    CheckReading(reader, expected, seed, by);
    Require(reader.error == 0, "reading the file succeeded");
    Require(close(fd) == 0, "close of the file");
}

// A code page 437 file with DOS line ends (its first line end a CR) and no
// tab to expand is read by the plain DOS rules.
void CheckDosRules(std::string_view text, ReadRules rules, const Lines& expected) {
    if (ModelIsUtf8(text, rules.encoding)) return;
    const std::size_t firstEnd = text.find_first_of(std::string_view("\r\n", 2));
    if (firstEnd != text.npos && text[firstEnd] == kLineFeed) return;
    if (rules.expandTabs && text.find(kTabByte) != text.npos) return;
    Require(DosModelLines(text) == expected.text, "a DOS file in code page 437 reads by the DOS rules");
}

}  // namespace

void CheckDosLineInput(const std::uint8_t* data, std::size_t size) {
    // Larger inputs would not fit the socket's buffer; the pieces matter only
    // near the start anyway.
    constexpr std::size_t kMaxInput = 16 * 1024;
    constexpr std::size_t kAtTheMarkBytes = 16;
    constexpr std::uint8_t kAtTheMarkBits = 0x30;
    if (size == 0 || size > kMaxInput) return;
    const std::uint8_t choice = data[0];
    const ReadRules rules{(choice & 0x40) != 0 ? TextEncoding::Cp437 : TextEncoding::Detect, (choice & 0x80) != 0};
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool atTheMark = (choice & kAtTheMarkBits) == kAtTheMarkBits;
    if (atTheMark) text.insert(0, kUtf8Window - std::min(kAtTheMarkBytes, text.size()), 'a');

    const Lines expected = ModelLines(text, rules);
    CheckDosRules(text, rules, expected);
    for (const ReadBy by : {ReadBy::Lines, ReadBy::Pieces}) {
        TextReader inMemory = ReaderForText(text, rules);
        CheckReading(inMemory, expected, static_cast<std::uint8_t>(~choice), by);
        if (atTheMark) CheckFileReader(text, choice, rules, expected, by);
        else CheckDescriptorReader(text, choice, rules, expected, by);
    }

    // The decoder alone, on the text's first character.
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (rest.empty()) return;
    const Utf8Char next = NextUtf8(rest);
    const auto lead = static_cast<unsigned char>(rest[0]);
    const auto [point, length] = lead < 0x80 ? std::pair<std::int32_t, std::size_t>{lead, 1} : ModelChar(rest);
    Require(next.codePoint == point, "the decoder agrees with the model");
    Require(next.length == (point < 0 ? 1 : length), "a character's length is its sequence's");
    Require(next.cut == (point < 0 && lead >= 0x80 && ValidBeginning(rest)), "a cut is a valid beginning");
}
