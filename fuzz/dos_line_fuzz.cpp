// The DOS text-line reader from arbitrary bytes, held in memory and read from
// a descriptor that delivers the bytes in small pieces, against a model of the
// line rules. The first byte of an input chooses the pieces; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "require.h"
#include "text/text.h"

namespace {

constexpr char kReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kCtrlZ = '\x1a';
constexpr std::size_t kMaxLine = 255;

// A line ends at CR and one LF after it is skipped; Ctrl-Z or the end of the
// bytes ends the text; a line keeps its first 255 characters.
std::vector<std::string> ModelLines(std::string_view text) {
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

void CheckReader(DosTextReader& reader, const std::vector<std::string>& expected) {
    Str255 line;
    for (const std::string& want : expected) {
        Require(NextDosLine(reader, line) == ReadStatus::Line, "every line of the text is read");
        Require(line.View() == want, "a line holds what the rules give");
    }
    // Reading on at the end keeps giving the end.
    for (int again = 0; again < 3; ++again)
        Require(NextDosLine(reader, line) == ReadStatus::End, "the text ends after its last line");
}

// The pieces a descriptor delivers: up to 32 of 1-16 bytes chosen by the seed,
// then the rest at once, so that CR, LF and Ctrl-Z fall on every boundary.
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
void CheckDescriptorReader(std::string_view text, std::uint8_t seed,
                           const std::vector<std::string>& expected) {
    int ends[2];
    Require(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) == 0, "socketpair");
    for (const std::string_view piece : Pieces(text, seed)) {
        const ssize_t sent = send(ends[1], piece.data(), piece.size(), MSG_DONTWAIT);
        Require(sent == static_cast<ssize_t>(piece.size()), "a piece fits the socket");
    }
    Require(close(ends[1]) == 0, "close of the writing end");
    DosTextReader reader = ReaderForFile(ends[0]);
    CheckReader(reader, expected);
    Require(reader.error == 0, "reading the socket succeeded");
    Require(close(ends[0]) == 0, "close of the reading end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Larger inputs would not fit the socket's buffer; the pieces matter only
    // near the start anyway.
    constexpr std::size_t kMaxInput = 16 * 1024;
    if (size == 0 || size > kMaxInput) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::vector<std::string> expected = ModelLines(text);

    DosTextReader inMemory = ReaderForText(text);
    CheckReader(inMemory, expected);
    CheckDescriptorReader(text, data[0], expected);
    return 0;
}
