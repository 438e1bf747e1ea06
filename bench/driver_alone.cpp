// driver-alone MODE FILE [ROUNDS]: a colour bulletin through the console's
// ANSI driver alone, ROUNDS times (default 1): preview feeds it to FeedAnsi
// 64 KiB at a time on a page that keeps no rows, as the preview does; text
// makes its text as --view's text form does (WriteDrawnRows, 64 KiB pieces
// as --view reads them); html keeps its rows and makes each the web page's,
// as the web copy does; read only reads the file, whose cost the others
// carry too. For callgrind or a clock, with and without one of the driver's
// or the page's fast paths. Prints a sum of what was drawn, so that two
// builds can be seen to draw alike.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

#include "console_private.h"
#include "web/web.h"

namespace {

// The whole file into bytes; false when it could not be read.
bool ReadFile(const char* path, std::string& bytes) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::array<char, 64 * 1024> block;
    ssize_t got;
    while ((got = read(fd, block.data(), block.size())) != 0) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        bytes.append(block.data(), static_cast<std::size_t>(got));
    }
    const int error = errno;
    const bool closed = close(fd) == 0;
    if (got < 0) errno = error;
    return got == 0 && closed;
}

unsigned long Preview(std::string_view file) {
    constexpr std::size_t kBlock = 64 * 1024;  // as the run hands the colour file to the console
    TextPage page;
    AnsiState ansi;
    for (std::size_t at = 0; at < file.size(); at += kBlock) FeedAnsi(page, ansi, file.substr(at, kBlock));
    unsigned long sum = page.scrolls + static_cast<unsigned long>(page.column + page.row) + ansi.attribute;
    for (int row = 1; row <= kPageRows; ++row)
        for (const Cell& cell : RowAt(page, row)) sum = sum * 31 + cell.character + cell.attribute;
    return sum;
}

unsigned long Text(std::string_view file) {
    constexpr std::size_t kPiece = 64 * 1024;  // as --view reads a file
    unsigned long sum = 0;
    std::size_t at = 0;
    WriteDrawnRows(
        [&] {
            const std::string_view piece = file.substr(at, kPiece);
            at += piece.size();
            return piece;
        },
        [&](std::string_view out) { sum = sum * 31 + out.size() + static_cast<unsigned char>(out[out.size() / 2]); });
    return sum;
}

unsigned long Html(std::string_view file) {
    unsigned long sum = 0;
    std::array<char, kHtmlRowRoom> row;
    const DrawnPagePointer drawn = StartDrawnPage();
    std::optional<HtmlPageLook> look;  // of the first row, where the web copy takes it from the first rows
    FeedDrawnPageRows(*drawn, file, [&](const PageRow& cells) {
        if (!look) look = HtmlPageLookOf({&cells, 1});
        const char* const end = PutHtmlRow(row.data(), cells, *look);
        sum = sum * 31 + static_cast<unsigned long>(end - row.data()) + static_cast<unsigned char>(row[40]);
    });
    return sum;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    const int rounds = argc == 4 ? std::atoi(argv[3]) : 1;
    const bool known = mode == "preview" || mode == "text" || mode == "html" || mode == "read";
    if (argc < 3 || argc > 4 || !known || rounds < 1) {
        std::fputs("usage: driver-alone preview|text|html|read FILE [ROUNDS]\n", stderr);
        return 2;
    }
    std::string file;
    if (!ReadFile(argv[2], file)) {
        std::fprintf(stderr, "driver-alone: %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    unsigned long sum = file.size();
    for (int round = 0; round < rounds; ++round) {
        if (mode == "preview") sum += Preview(file);
        else if (mode == "text") sum += Text(file);
        else if (mode == "html") sum += Html(file);
    }
    std::printf("%lu\n", sum);
    return 0;
}
