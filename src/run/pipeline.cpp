// The generation pipeline: the input opened, the three bulletin files opened,
// every row composed and routed to its streams, the files put in place.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "run/run.h"
#include "run_private.h"

namespace {

// A stream's rows are handed on in writes of at least this much.
constexpr std::size_t kFlushSize = 64 * 1024;
constexpr int kPreviewPauseMs = 3000;
// Bright white on black, the colour the console is left in after the preview.
constexpr ScreenAttribute kConsoleResetAttribute = 0x0F;

// One of the four streams: its rows gathered, every line ended with CR LF,
// and handed to flush in large pieces.
struct RowStream {
    std::string buffer;
    std::function<void(std::string_view bytes)> flush;
    std::uint64_t bytes = 0;  // put so far, line ends included
    std::uint64_t rows = 0;
};

void FlushRows(RowStream& stream) {
    if (stream.buffer.empty()) return;
    stream.flush(stream.buffer);
    stream.buffer.clear();
}

void PutRow(RowStream& stream, const Str255& row) {
    stream.buffer += row.View();
    stream.buffer += "\r\n";
    stream.bytes += row.Length() + 2;
    ++stream.rows;
    if (stream.buffer.size() >= kFlushSize) FlushRows(stream);
}

// A bulletin file being written, and its rows.
struct OutputFile {
    BulletinFile file;
    RowStream rows;
};

struct Streams {
    OutputFile plain;
    OutputFile mono;
    OutputFile color;
    RowStream console;
};

int OpenInput(Console& console, const Str255& path) {
    const std::string name = path.ToString();
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) EndRunOnFileError(console, path, FailureReason("cannot be opened", errno));
    struct stat info{};
    if (fstat(fd, &info) != 0) EndRunWithIoError(console, path.View(), "status", errno);
    if (!S_ISDIR(info.st_mode)) return fd;
    close(fd);
    EndRunOnFileError(console, path, FailureReason("cannot be opened", EISDIR));
}

OutputFile OutputOf(Console& console, const BulletinFile& file) {
    OutputFile output;
    output.file = file;
    output.rows.buffer.reserve(kFlushSize + 2 * Str255::kMaxLength);
    output.rows.flush = [&console, name = file.name, fd = file.fd](std::string_view bytes) {
        if (const int error = WriteAll(fd, bytes); error != 0)
            EndRunWithIoError(console, name.View(), "write", error);
    };
    return output;
}

void FinishOutput(Console& console, OutputFile& output) {
    FlushRows(output.rows);
    FinishBulletinFile(console, output.file);
}

// One row to the four streams, in the order plain, mono, colour, console.
void Route(Streams& streams, const Str255& plain, const Str255& mono, const Str255& color,
           const Str255* toConsole) {
    PutRow(streams.plain.rows, plain);
    PutRow(streams.mono.rows, mono);
    PutRow(streams.color.rows, color);
    if (toConsole != nullptr) PutRow(streams.console, *toConsole);
}

void RouteColorRow(Streams& streams, const RowForms& row) {
    Route(streams, row.plain, row.plain, row.color, &row.color);
}

void RoutePlainRow(Streams& streams, const Str255& row) { Route(streams, row, row, row, &row); }

void WriteHeaderRows(Streams& streams, const BulletinConfig& config, const BorderStyle& style,
                     const Str255& dateText, const Str255& timeText) {
    const RowForms top = TopBorder(style, config);
    Route(streams, top.plain, top.mono, top.color, &top.color);
    RouteColorRow(streams, TitleRow(style, config, dateText, timeText));
    RoutePlainRow(streams, SeparatorRow(style));
}

void NoteLine(NotedLines& lines, std::int64_t number) {
    ++lines.count;
    if (lines.first.size() < kNotedLinesShown) lines.first.push_back(number);
}

// The text's rows, one a line, and what the notes say of its lines.
TextNotes WriteBodyRows(Console& console, Streams& streams, const BulletinConfig& config,
                        const BorderStyle& style, const BulletinJob& job, int inputFd) {
    TextReader reader = ReaderForFile(inputFd, {.encoding = job.encoding, .expandTabs = true});
    TextNotes notes;
    Str255 line;
    for (std::int64_t number = 1;; ++number) {
        const ReadStatus status = NextTextLine(reader, line);
        if (status == ReadStatus::End) return notes;
        if (status == ReadStatus::Error)
            EndRunWithIoError(console, job.inputPath.View(), "read", reader.error);
        if (reader.unknownInLine > 0) {
            notes.unknownCharacters += reader.unknownInLine;
            NoteLine(notes.unknownLines, number);
        }
        if (line.Length() > kBodyTextWidth) NoteLine(notes.longLines, number);
        RouteColorRow(streams, BodyRow(style, config, line));
    }
}

void WriteFooterRows(Streams& streams, const BulletinConfig& config, const BorderStyle& style,
                     bool scrollStop) {
    RouteColorRow(streams, SysopRow(style, config));
    RouteColorRow(streams, BoardRow(style, config));
    RouteColorRow(streams, BottomBorder(style, config));
    RouteColorRow(streams, BannerRow(style, config));
    RoutePlainRow(streams, UnderBannerRow(style));
    if (!scrollStop) return;
    // Deliberately not on the console: the DOS program's preview never showed
    // the scroll-stop line, which is for the BBS caller's terminal alone.
    const RowForms stop = ScrollStopLine(config);
    Route(streams, stop.plain, stop.plain, stop.color, nullptr);
}

// The SAUCE record after a bulletin's rows: the board and its SysOp, the
// run's date, and the file's size and rows up to the Ctrl-Z.
void AppendSauce(RowStream& stream, const BulletinConfig& config, const std::tm& when, SauceFileType type) {
    SauceFields fields;
    fields.title = config.boardName;
    fields.author = config.sysopName;
    fields.group = config.boardName;
    fields.year = when.tm_year + 1900;
    fields.month = when.tm_mon + 1;
    fields.day = when.tm_mday;
    fields.fileSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(stream.bytes, UINT32_MAX));
    fields.fileType = type;
    fields.rows = static_cast<std::uint16_t>(std::min<std::uint64_t>(stream.rows, UINT16_MAX));
    stream.buffer += SauceTrailer(fields);
}

}  // namespace

TextNotes RunBulletin(Console& console, const BulletinConfig& config, const BorderStyle& style,
                      const BulletinJob& job, const ConsoleDevice& consoleDevice) {
    if (!job.overlongName.empty())
        EndRunOnFileError(console, Str255(job.overlongName), "the name is longer than 255 characters");
    const int inputFd = OpenInput(console, job.inputPath);
    std::array<BulletinFile, 3> files = OpenBulletinFiles(console, job, inputFd);
    Streams streams;
    // Without a console device (a batch run) the preview's rows go nowhere.
    streams.console.flush = consoleDevice ? consoleDevice : [](std::string_view) {};
    streams.color = OutputOf(console, files[0]);
    streams.mono = OutputOf(console, files[1]);
    streams.plain = OutputOf(console, files[2]);

    // One reading of the clock for both texts, so they always agree.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    WriteHeaderRows(streams, config, style, DateTextOf(local), TimeTextOf(local));
    const TextNotes notes = WriteBodyRows(console, streams, config, style, job, inputFd);
    WriteFooterRows(streams, config, style, job.scrollStop);
    FlushRows(streams.console);
    if (close(inputFd) != 0) EndRunWithIoError(console, job.inputPath.View(), "close", errno);

    if (job.sauce) {
        AppendSauce(streams.color.rows, config, local, SauceFileType::Ansi);
        AppendSauce(streams.mono.rows, config, local, SauceFileType::Ansi);
        AppendSauce(streams.plain.rows, config, local, SauceFileType::Ascii);
    }
    FinishOutput(console, streams.plain);
    FinishOutput(console, streams.mono);
    FinishOutput(console, streams.color);
    files = {streams.color.file, streams.mono.file, streams.plain.file};
    PublishBulletinFiles(console, files);
    if (!consoleDevice) return notes;
    Delay(console, kPreviewPauseMs);
    // As the DOS program did after its pause: the console's colour set back to
    // white on black, so that what follows the preview is not in its colours.
    PutRow(streams.console, AnsiAttr(kConsoleResetAttribute));
    FlushRows(streams.console);
    return notes;
}
