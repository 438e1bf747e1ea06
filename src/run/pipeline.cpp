// The generation pipeline: the input opened, the three bulletin files created,
// every row composed and routed to its streams, everything closed.
#include <cerrno>
#include <cstring>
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
};

void FlushRows(RowStream& stream) {
    if (stream.buffer.empty()) return;
    stream.flush(stream.buffer);
    stream.buffer.clear();
}

void PutRow(RowStream& stream, const Str255& row) {
    stream.buffer += row.View();
    stream.buffer += "\r\n";
    if (stream.buffer.size() >= kFlushSize) FlushRows(stream);
}

// A bulletin file being written.
struct OutputFile {
    Str255 name;
    int fd = -1;
    RowStream rows;
};

struct Streams {
    OutputFile plain;
    OutputFile mono;
    OutputFile color;
    RowStream console;
};

// Where a path leads: the file itself when it exists, otherwise its directory
// and final name, so two spellings of one new file compare equal.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;  // empty when the file exists
    bool known = false;
};

FileIdentity IdentityOf(const std::string& path) {
    FileIdentity id;
    struct stat info{};
    if (stat(path.c_str(), &info) == 0) {
        id.device = info.st_dev;
        id.inode = info.st_ino;
        id.known = true;
        return id;
    }
    const std::size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    if (stat(dir.c_str(), &info) != 0) return id;
    id.device = info.st_dev;
    id.inode = info.st_ino;
    id.name = slash == std::string::npos ? path : path.substr(slash + 1);
    id.known = true;
    return id;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.device == b.device && a.inode == b.inode && a.name == b.name;
}

FileIdentity IdentityOfOpenFile(int fd) {
    FileIdentity id;
    struct stat info{};
    if (fstat(fd, &info) != 0) return id;
    id.device = info.st_dev;
    id.inode = info.st_ino;
    id.known = true;
    return id;
}

// Nothing may destroy what the run reads: an output path that names the input,
// BULLET.CFG or another output path ends the run before any file is created.
void GuardAgainstCollisions(Console& console, const BulletinJob& job, int inputFd) {
    const FileIdentity input = IdentityOfOpenFile(inputFd);
    const FileIdentity configFile = IdentityOf(std::string(kConfigFileName));
    const Str255* outputs[] = {&job.colorPath, &job.monoPath, &job.asciiPath};
    FileIdentity seen[3];
    for (int index = 0; index < 3; ++index) {
        const Str255& output = *outputs[index];
        const std::string path = FilePath(output);
        seen[index] = IdentityOf(path);
        if (SameFile(seen[index], input))
            EndRunOnFileError(console, output, "would overwrite the text file " + PrintableName(job.inputPath.View()));
        if (SameFile(seen[index], configFile))
            EndRunOnFileError(console, output, "would overwrite " + std::string(kConfigFileName));
        for (int earlier = 0; earlier < index; ++earlier)
            if (FilePath(*outputs[earlier]) == path || SameFile(seen[index], seen[earlier]))
                EndRunOnFileError(console, output,
                                  "would overwrite the bulletin file " + PrintableName(outputs[earlier]->View()));
    }
}

// The operating system's reason for the last failure, in its words.
std::string Reason(std::string_view doing, int error) {
    return std::string(doing) + ": " + std::strerror(error);
}

int OpenInput(Console& console, const Str255& path) {
    const std::string name = FilePath(path);
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) EndRunOnFileError(console, path, Reason("cannot be opened", errno));
    struct stat info{};
    if (fstat(fd, &info) != 0) EndRunWithIoError(console, path.View(), "status", errno);
    if (!S_ISDIR(info.st_mode)) return fd;
    close(fd);
    EndRunOnFileError(console, path, Reason("cannot be opened", EISDIR));
}

OutputFile CreateOutput(Console& console, const Str255& path) {
    const std::string name = FilePath(path);
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) EndRunOnFileError(console, path, Reason("cannot be created", errno));
    OutputFile file;
    file.name = path;
    file.fd = fd;
    file.rows.buffer.reserve(kFlushSize + 2 * Str255::kMaxLength);
    file.rows.flush = [&console, path, fd](std::string_view bytes) {
        if (const int error = WriteAll(fd, bytes); error != 0)
            EndRunWithIoError(console, path.View(), "write", error);
    };
    return file;
}

void CloseOutput(Console& console, OutputFile& file) {
    FlushRows(file.rows);
    if (close(file.fd) != 0) EndRunWithIoError(console, file.name.View(), "close", errno);
    file.fd = -1;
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

}  // namespace

TextNotes RunBulletin(Console& console, const BulletinConfig& config, const BorderStyle& style,
                      const BulletinJob& job, const ConsoleDevice& consoleDevice) {
    const int inputFd = OpenInput(console, job.inputPath);
    GuardAgainstCollisions(console, job, inputFd);
    Streams streams;
    streams.console.flush = consoleDevice;
    streams.color = CreateOutput(console, job.colorPath);
    streams.mono = CreateOutput(console, job.monoPath);
    streams.plain = CreateOutput(console, job.asciiPath);

    // One reading of the clock for both texts, so they always agree.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    WriteHeaderRows(streams, config, style, DateTextOf(local), TimeTextOf(local));
    const TextNotes notes = WriteBodyRows(console, streams, config, style, job, inputFd);
    WriteFooterRows(streams, config, style, job.scrollStop);
    FlushRows(streams.console);
    if (close(inputFd) != 0) EndRunWithIoError(console, job.inputPath.View(), "close", errno);

    CloseOutput(console, streams.plain);
    CloseOutput(console, streams.mono);
    CloseOutput(console, streams.color);
    Delay(console, kPreviewPauseMs);
    // As the DOS program did after its pause: the console's colour set back to
    // white on black, so that what follows the preview is not in its colours.
    PutRow(streams.console, AnsiAttr(kConsoleResetAttribute));
    FlushRows(streams.console);
    return notes;
}
