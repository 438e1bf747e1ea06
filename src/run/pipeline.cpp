// The generation pipeline: the input opened, the three bulletin files created,
// every row composed and routed to its streams, everything closed.
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "compose/compose.h"
#include "run/run.h"
#include "screen/screen.h"

namespace {

constexpr std::size_t kFlushSize = 64 * 1024;
constexpr int kPreviewPauseMs = 3000;

// A bulletin file being written: buffered, every write and close checked.
struct OutputFile {
    Str255 name;
    int fd = -1;
    std::string buffer;
};

// The console device: the colour rows of the live preview.
struct ConsoleOutput {
    const ConsoleDevice* device;
    std::string buffer;
};

struct Streams {
    OutputFile ascii;
    OutputFile mono;
    OutputFile color;
    ConsoleOutput console;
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
    const FileIdentity configFile = IdentityOf("BULLET.CFG");
    const Str255* outputs[] = {&job.colorPath, &job.monoPath, &job.asciiPath};
    FileIdentity seen[3];
    for (int i = 0; i < 3; ++i) {
        const std::string path = FilePath(*outputs[i]);
        seen[i] = IdentityOf(path);
        bool collides = SameFile(seen[i], input) || SameFile(seen[i], configFile);
        for (int j = 0; j < i; ++j)
            collides = collides || FilePath(*outputs[j]) == path || SameFile(seen[i], seen[j]);
        if (collides) ShowFatalFileError(console, *outputs[i]);
    }
}

int OpenInput(Console& console, const Str255& path) {
    const std::string name = FilePath(path);
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    struct stat info{};
    if (fd >= 0 && fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode)) return fd;
    if (fd >= 0) close(fd);
    ShowFatalFileError(console, path);
}

OutputFile CreateOutput(Console& console, const Str255& path) {
    const std::string name = FilePath(path);
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) ShowFatalFileError(console, path);
    OutputFile file;
    file.name = path;
    file.fd = fd;
    file.buffer.reserve(kFlushSize + 2 * Str255::kMaxLength);
    return file;
}

void Flush(Console& console, OutputFile& file) {
    std::size_t done = 0;
    while (done < file.buffer.size()) {
        const ssize_t put = write(file.fd, file.buffer.data() + done, file.buffer.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) EndRunWithIoError(console, file.name.View(), "write", put < 0 ? errno : EIO);
        done += static_cast<std::size_t>(put);
    }
    file.buffer.clear();
}

void WriteRow(Console& console, OutputFile& file, const Str255& text) {
    file.buffer += text.View();
    file.buffer += "\r\n";
    if (file.buffer.size() >= kFlushSize) Flush(console, file);
}

void CloseOutput(Console& console, OutputFile& file) {
    Flush(console, file);
    if (close(file.fd) != 0) EndRunWithIoError(console, file.name.View(), "close", errno);
    file.fd = -1;
}

void FlushConsole(ConsoleOutput& out) {
    if (out.buffer.empty()) return;
    (*out.device)(out.buffer);
    out.buffer.clear();
}

void WriteConsoleRow(ConsoleOutput& out, const Str255& text) {
    out.buffer += text.View();
    out.buffer += "\r\n";
    if (out.buffer.size() >= kFlushSize) FlushConsole(out);
}

// One row to the four streams, in the order ascii, mono, colour, console.
void Route(Console& console, Streams& streams, const Str255& ascii, const Str255& mono,
           const Str255& color, const Str255* toConsole) {
    WriteRow(console, streams.ascii, ascii);
    WriteRow(console, streams.mono, mono);
    WriteRow(console, streams.color, color);
    if (toConsole != nullptr) WriteConsoleRow(streams.console, *toConsole);
}

void RouteColorRow(Console& console, Streams& streams, const RowForms& row) {
    Route(console, streams, row.plain, row.plain, row.color, &row.color);
}

void RoutePlainRow(Console& console, Streams& streams, const Str255& row) {
    Route(console, streams, row, row, row, &row);
}

void WriteHeaderRows(Console& console, Streams& streams, const BulletinConfig& config,
                     const BorderStyle& style, const Str255& dateText, const Str255& timeText) {
    const RowForms top = TopBorder(style, config);
    Route(console, streams, top.plain, top.mono, top.color, &top.color);
    RouteColorRow(console, streams, TitleRow(style, config, dateText, timeText));
    RoutePlainRow(console, streams, SeparatorRow(style));
}

void WriteBodyRows(Console& console, Streams& streams, const BulletinConfig& config,
                   const BorderStyle& style, const BulletinJob& job, int inputFd) {
    DosTextReader reader = ReaderForFile(inputFd);
    Str255 line;
    for (;;) {
        const ReadStatus status = NextDosLine(reader, line);
        if (status == ReadStatus::End) return;
        if (status == ReadStatus::Error)
            EndRunWithIoError(console, job.inputPath.View(), "read", reader.error);
        RouteColorRow(console, streams, BodyRow(style, config, line));
    }
}

void WriteFooterRows(Console& console, Streams& streams, const BulletinConfig& config,
                     const BorderStyle& style, bool scrollStop) {
    RouteColorRow(console, streams, SysopRow(style, config));
    RouteColorRow(console, streams, BoardRow(style, config));
    RouteColorRow(console, streams, BottomBorder(style, config));
    RouteColorRow(console, streams, BannerRow(style, config));
    RoutePlainRow(console, streams, UnderBannerRow(style));
    if (!scrollStop) return;
    const RowForms stop = ScrollStopLine(config);
    Route(console, streams, stop.plain, stop.plain, stop.color, nullptr);
}

}  // namespace

void RunBulletin(Console& console, const BulletinConfig& config, const BorderStyle& style,
                 const BulletinJob& job, const ConsoleDevice& consoleDevice) {
    const int inputFd = OpenInput(console, job.inputPath);
    GuardAgainstCollisions(console, job, inputFd);
    Streams streams;
    streams.console.device = &consoleDevice;
    streams.color = CreateOutput(console, job.colorPath);
    streams.mono = CreateOutput(console, job.monoPath);
    streams.ascii = CreateOutput(console, job.asciiPath);

    // One reading of the clock for both texts, so they always agree.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const Str255 dateText = DateTextOf(local);
    const Str255 timeText = TimeTextOf(local);
    WriteHeaderRows(console, streams, config, style, dateText, timeText);
    WriteBodyRows(console, streams, config, style, job, inputFd);
    WriteFooterRows(console, streams, config, style, job.scrollStop);
    FlushConsole(streams.console);
    if (close(inputFd) != 0) EndRunWithIoError(console, job.inputPath.View(), "close", errno);

    CloseOutput(console, streams.ascii);
    CloseOutput(console, streams.mono);
    CloseOutput(console, streams.color);
    Delay(console, kPreviewPauseMs);
    WriteConsoleRow(streams.console, AnsiAttr(15));
    FlushConsole(streams.console);
}
