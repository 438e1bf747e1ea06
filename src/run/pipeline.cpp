// The generation pipeline: the input opened, the three bulletin files opened,
// every row composed and routed to its streams, the files put in place.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bulletin_files.h"
#include "bulletin_writes.h"
#include "endings.h"
#include "flow/flow.h"
#include "messages.h"
#include "path_walk.h"
#include "publish.h"
#include "run/run.h"
#include "web_copy.h"

namespace {

// The bulletin files are written in blocks of exactly this size, the last one
// short: whole pages, which the kernel copies cheapest.
constexpr std::size_t kBlockSize = 64 * 1024;
// The longest row and its line end: a row is composed in place past the
// block's edge, and what passes the edge begins the next block.
constexpr std::size_t kMaxRowBytes = Str255::kMaxLength + 2;
constexpr std::string_view kLineEnd = "\r\n";
constexpr int kPreviewPauseMs = 3000;
// Bright white on black, the colour the console is left in after the preview.
constexpr ScreenAttribute kConsoleResetAttribute = 0x0F;

// A bulletin file's rows: composed into its buffer, every line ended with
// CR LF, and written a full block at a time. The colour file's bytes are also
// the preview's, up to the end of the footer, and the web copy's, up to the
// SAUCE record.
struct RowStream {
    // Not cleared first: a small bulletin touches only the first of its pages.
    std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kBlockSize + kMaxRowBytes);
    std::size_t used = 0;  // below kBlockSize between rows
    std::function<void(std::string_view bytes)> write;
    ConsoleDevice preview;
    ConsoleDevice webCopy;
    std::size_t previewFrom = 0;  // the buffer's bytes before it are on the console
    std::uint64_t handedOn = 0;   // bytes written before the buffer's
    std::uint64_t rows = 0;
};

// Hands on the buffer's first count bytes and keeps the rest at its front.
void HandOn(RowStream& stream, std::size_t count) {
    const std::string_view bytes(stream.buffer.get(), count);
    if (stream.preview) {
        stream.preview(bytes.substr(stream.previewFrom));
        stream.previewFrom = 0;
    }
    if (stream.webCopy) stream.webCopy(bytes);
    stream.write(bytes);
    stream.handedOn += count;
    std::memmove(stream.buffer.get(), stream.buffer.get() + count, stream.used - count);
    stream.used -= count;
}

void FlushRows(RowStream& stream) {
    if (stream.used > 0) HandOn(stream, stream.used);
}

// The bytes at the end of the stream, a block handed on whenever one is full.
void PutBytes(RowStream& stream, std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t taken = std::min(bytes.size(), kBlockSize - stream.used);
        std::memcpy(stream.buffer.get() + stream.used, bytes.data(), taken);
        stream.used += taken;
        bytes.remove_prefix(taken);
        if (stream.used == kBlockSize) HandOn(stream, kBlockSize);
    }
}

// Where the next row is composed: room for the longest row and its line end.
char* RowSpace(RowStream& stream) { return stream.buffer.get() + stream.used; }

// The stream's place for a row and its bytes before it, read before the row
// is composed: the row's bytes, once stored, might be taken to change them.
struct RowPlace {
    char* at;
    std::size_t used;
};
RowPlace PlaceOf(const RowStream& stream) { return {stream.buffer.get() + stream.used, stream.used}; }

// Ends the row of length bytes composed at the place, its fields set before
// the line end is stored.
void EndRowAt(RowStream& stream, RowPlace place, std::size_t length) {
    const std::size_t used = place.used + length + kLineEnd.size();
    stream.used = used;
    ++stream.rows;
    std::memcpy(place.at + length, kLineEnd.data(), kLineEnd.size());
    if (used >= kBlockSize) HandOn(stream, kBlockSize);
}

// Ends the row of length bytes composed at RowSpace.
void EndRow(RowStream& stream, std::size_t length) { EndRowAt(stream, PlaceOf(stream), length); }

void PutRow(RowStream& stream, const Str255& row) {
    std::memcpy(RowSpace(stream), row.View().data(), row.Length());
    EndRow(stream, row.Length());
}

// The preview has had all of the colour file's rows it is to show.
void EndPreview(RowStream& stream) {
    if (!stream.preview) return;
    stream.preview(std::string_view(stream.buffer.get(), stream.used).substr(stream.previewFrom));
    stream.preview = nullptr;
}

// The web copy has had all of the colour file's bytes it is made of.
void EndWebCopy(RowStream& stream) {
    if (!stream.webCopy) return;
    stream.webCopy(std::string_view(stream.buffer.get(), stream.used));
    stream.webCopy = nullptr;
}

// The rows of the three bulletin files being written.
struct Streams {
    RowStream plain;
    RowStream mono;
    RowStream color;
};

int OpenInput(Console& console, const Str255& path) {
    const OpenedText opened = OpenTextFile(path);
    EndRunOnFileFault(console, opened.fault);
    const int fd = opened.fd;
    struct stat info {};
    if (fstat(fd, &info) != 0) EndRunWithIoError(console, path.View(), "status", errno);
    if (!S_ISDIR(info.st_mode)) return fd;
    close(fd);
    EndRunOnFileError(console, path, FailureReason(FileFailure::Open, EISDIR));
}

// The rows of a bulletin file that RunBulletin opened written into it.
void OpenOutput(Console& console, RowStream& output, BulletinFile& file) {
    output.write = [&console, &file](std::string_view bytes) {
        EndRunOnFileFault(console, FaultOfWrite(file, AppendToBulletinFile(file, bytes)));
    };
}

// One row to the three files, in the order plain, mono, colour; the colour
// form reaches the preview with the colour file's bytes.
void Route(Streams& streams, const Str255& plain, const Str255& mono, const Str255& color) {
    PutRow(streams.plain, plain);
    PutRow(streams.mono, mono);
    PutRow(streams.color, color);
}

void RouteColorRow(Streams& streams, const RowForms& row) { Route(streams, row.plain, row.plain, row.color); }

void RoutePlainRow(Streams& streams, const Str255& row) { Route(streams, row, row, row); }

// A body row composed straight into the files: the plain form for the plain
// and mono files, the colour form for the colour file.
void RouteBodyRow(Streams& streams, const BodyRowLayout& layout, std::string_view line) {
    RowStream& plain = streams.plain;
    RowStream& mono = streams.mono;
    RowStream& color = streams.color;
    const RowPlace plainPlace = PlaceOf(plain);
    const RowPlace monoPlace = PlaceOf(mono);
    const RowPlace colorPlace = PlaceOf(color);
    const BodyRowLengths lengths = ComposeBodyRows(layout, line, {plainPlace.at, monoPlace.at, colorPlace.at});
    EndRowAt(plain, plainPlace, lengths.plain);
    EndRowAt(mono, monoPlace, lengths.plain);
    EndRowAt(color, colorPlace, lengths.color);
}

// The rows before the text's and after it, the scroll-stop line left out:
// each draws at least a row of the picture.
constexpr std::uint64_t kHeaderRows = 3;
constexpr std::uint64_t kFooterRows = 5;

void WriteHeaderRows(Streams& streams, const BulletinConfig& config, const BorderStyle& style, const Str255& dateText,
                     const Str255& timeText) {
    const RowForms top = TopBorder(style, config);
    Route(streams, top.plain, top.mono, top.color);
    RouteColorRow(streams, TitleRow(style, config, dateText, timeText));
    RoutePlainRow(streams, SeparatorRow(style));
}

[[gnu::noinline, gnu::cold]] void KeepLineNumber(NotedLines& lines, std::int64_t number) {
    lines.first.push_back(number);
}

// The count says how many numbers are kept: one for each of the first lines.
void NoteLine(NotedLines& lines, std::int64_t number) {
    if (lines.count++ < static_cast<std::int64_t>(kNotedLinesShown)) [[unlikely]]
        KeepLineNumber(lines, number);
}

// What the notes say of a line's characters: those written as "?", and an
// escape sequence.
void NoteCharacters(TextNotes& notes, std::int64_t unknown, bool escape, std::int64_t number) {
    if (unknown > 0) {
        notes.unknownCharacters += unknown;
        NoteLine(notes.unknownLines, number);
    }
    if (escape) NoteLine(notes.escapeLines, number);
}

// What the notes say of a row's text, that of line number: cut at 255
// characters, filling column 80 exactly, or pushing the frame out.
void NoteRowText(TextNotes& notes, bool cut, std::size_t length, std::int64_t number) {
    if (cut) NoteLine(notes.cutLines, number);
    else if (length == kFullRowTextWidth) NoteLine(notes.fullRowLines, number);
    else if (length > kBodyTextWidth) NoteLine(notes.longLines, number);
}

bool HoldsEscape(const TextReader& reader, std::string_view text) {
    return reader.escapeRead && std::memchr(text.data(), kEscape, text.size()) != nullptr;
}

// A flowed row written, with its notes. Flattened: the composition of a row
// is inlined here as well as in the line loop of WriteBodyRows, where it
// would otherwise have two callers and be inlined in neither, costing every
// line of a run without --wrap some twelve instructions.
[[gnu::flatten]] void WriteFlowedRow(TextNotes& notes, Streams& streams, const BodyRowLayout& layout,
                                     const FlowRow& row) {
    NoteRowText(notes, row.cut, row.text.size(), row.line);
    RouteBodyRow(streams, layout, row.text);
}

// The text flowed into the rows (--wrap), read by pieces: a line's notes on
// its characters once it has ended, a row's on its text as it is written.
TextNotes FlowBodyRows(Console& console, Streams& streams, const BodyRowLayout& layout, const BulletinJob& job,
                       int inputFd) {
    TextReader reader = ReaderForFile(inputFd, {.encoding = job.encoding, .expandTabs = true});
    static_assert(kBodyTextWidth > kWidestIndent, "a flowed row has room for a word after any indent");
    TextNotes notes;
    notes.flowed = true;
    TextFlow flow = FlowOf(kBodyTextWidth);
    const FlowSink sink = [&notes, &streams, &layout](const FlowRow& row) {
        WriteFlowedRow(notes, streams, layout, row);
    };
    std::int64_t unknown = 0;
    bool escape = false;
    std::string_view piece;
    for (std::int64_t number = 1;;) {
        const ReadStatus status = NextTextPiece(reader, piece);
        if (status == ReadStatus::End) {
            EndFlow(flow, sink);
            return notes;
        }
        if (status == ReadStatus::Error) EndRunWithIoError(console, job.inputPath.View(), "read", reader.error);
        unknown += reader.unknownInLine;
        escape = escape || (!piece.empty() && HoldsEscape(reader, piece));
        FlowPiece(flow, piece, !reader.lineGoesOn, sink);
        if (reader.lineGoesOn) continue;
        NoteCharacters(notes, unknown, escape, number++);
        unknown = 0;
        escape = false;
    }
}

// What the notes say of the characters of a line that may need one
// (characters without a form, an ESC read): rare, and kept out of the row
// loop, whose every line pays for what stands in it.
[[gnu::noinline, gnu::cold]] void NoteCharactersOfLine(TextNotes& notes, const TextReader& reader,
                                                       std::string_view line, std::int64_t number) {
    NoteCharacters(notes, reader.unknownInLine, HoldsEscape(reader, line), number);
}

// The text's rows, one a line, or flowed with --wrap, and what the notes
// say of its lines.
TextNotes WriteBodyRows(Console& console, Streams& streams, const BulletinConfig& config, const BorderStyle& style,
                        const BulletinJob& job, int inputFd) {
    const BodyRowLayout layout = BodyRowLayoutOf(style, config);
    if (job.wrap) return FlowBodyRows(console, streams, layout, job, inputFd);
    TextReader reader = ReaderForFile(inputFd, {.encoding = job.encoding, .expandTabs = true});
    TextNotes notes;
    Str255 scratch;
    std::string_view line;
    for (std::int64_t number = 1;; ++number) {
        const ReadStatus status = NextTextLineView(reader, scratch, line);
        if (status == ReadStatus::End) return notes;
        if (status == ReadStatus::Error) EndRunWithIoError(console, job.inputPath.View(), "read", reader.error);
        if ((reader.unknownInLine > 0) | reader.escapeRead) [[unlikely]]
            NoteCharactersOfLine(notes, reader, line, number);
        // Lines past a body row are many in some texts: their note stays in the loop.
        if (reader.lineCut | (line.size() > kBodyTextWidth)) NoteRowText(notes, reader.lineCut, line.size(), number);
        RouteBodyRow(streams, layout, line);
    }
}

// A bulletin whose text has more lines than its picture could have rows,
// with --png, refused before any file is made, where the text can be read
// twice (a regular file): each line is a row at least. The lines are read
// only up to that many; the run then reads the text from its start. A
// taller bulletin of fewer lines is refused once its rows are made.
void RefuseTallPictureEarly(Console& console, const BulletinJob& job, int inputFd) {
    struct stat info {};
    if (!job.png || fstat(inputFd, &info) != 0 || !S_ISREG(info.st_mode)) return;
    TextReader reader = ReaderForFile(inputFd, {.encoding = job.encoding, .expandTabs = true});
    Str255 line;
    std::uint64_t rows = kHeaderRows + kFooterRows;
    // By the rule, which reads the same lines: the row loop is then the one
    // caller of NextTextLineView, which is inlined there (238 instructions a
    // body line of the 60-character text against 272 called), and these are
    // at most some 2,000 lines.
    while (rows <= kMaxPictureRows) {
        const ReadStatus status = NextTextLine(reader, line);
        if (status == ReadStatus::End) break;
        if (status == ReadStatus::Error) EndRunWithIoError(console, job.inputPath.View(), "read", reader.error);
        ++rows;
    }
    if (rows > kMaxPictureRows) RefuseTallPicture(console, job);
    if (lseek(inputFd, 0, SEEK_SET) != 0) EndRunWithIoError(console, job.inputPath.View(), "seek", errno);
}

void WriteFooterRows(Streams& streams, const BulletinConfig& config, const BorderStyle& style, bool scrollStop) {
    RouteColorRow(streams, SysopRow(style, config));
    RouteColorRow(streams, BoardRow(style, config));
    RouteColorRow(streams, BottomBorder(style, config));
    RouteColorRow(streams, BannerRow(style, config));
    RoutePlainRow(streams, UnderBannerRow(style));
    // Deliberately not on the console: the DOS program's preview never showed
    // the scroll-stop line, which is for the BBS caller's terminal alone.
    EndPreview(streams.color);
    if (!scrollStop) return;
    const RowForms stop = ScrollStopLine(config);
    Route(streams, stop.plain, stop.plain, stop.color);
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
    fields.fileSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(stream.handedOn + stream.used, UINT32_MAX));
    fields.fileType = type;
    fields.rows = static_cast<std::uint16_t>(std::min<std::uint64_t>(stream.rows, UINT16_MAX));
    PutBytes(stream, SauceTrailer(fields));
}

}  // namespace

TextNotes RunBulletin(Console& console, const BulletinConfig& config, const BorderStyle& style, const BulletinJob& job,
                      const ConsoleDevice& consoleDevice) {
    if (!job.overlongName.empty()) EndRunOnFileError(console, Str255(job.overlongName), OverlongNameReason());
    EndRunOnFileFault(console, UnnamableFileFault(job));
    const int inputFd = OpenInput(console, job.inputPath);
    RefuseTallPictureEarly(console, job, inputFd);
    // The bulletin files, then the web copy's.
    OpenedFiles opened = OpenBulletinFiles(job, inputFd, WebCopyNames(console, job));
    EndRunOnFileFault(console, opened.fault);
    std::vector<BulletinFile>& files = opened.files;
    WebCopy web = WebCopyOf(job, std::span(files).subspan(3));
    Streams streams;
    OpenOutput(console, streams.color, files[0]);
    OpenOutput(console, streams.mono, files[1]);
    OpenOutput(console, streams.plain, files[2]);
    // Without a console device (a batch run) there is no preview.
    streams.color.preview = consoleDevice;
    streams.color.webCopy = WebCopyTap(console, web, job, config);

    // One reading of the clock for both texts, so they always agree.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    WriteHeaderRows(streams, config, style, DateTextOf(local, job.dateForm), TimeTextOf(local));
    const TextNotes notes = WriteBodyRows(console, streams, config, style, job, inputFd);
    WriteFooterRows(streams, config, style, job.scrollStop);
    // The preview's last rows shown now, as the DOS console showed every row
    // as it was written, not after the files' syncs: a terminal that went away
    // meanwhile ends the run here, before anything is published.
    if (consoleDevice) Present(console);
    EndWebCopy(streams.color);
    if (close(inputFd) != 0) EndRunWithIoError(console, job.inputPath.View(), "close", errno);

    if (job.sauce) {
        AppendSauce(streams.color, config, local, SauceFileType::Ansi);
        AppendSauce(streams.mono, config, local, SauceFileType::Ansi);
        AppendSauce(streams.plain, config, local, SauceFileType::Ascii);
    }
    FlushRows(streams.plain);
    FlushRows(streams.mono);
    FlushRows(streams.color);
    WriteWebCopy(console, web);
    // Every file on the disk before anything is published.
    EndRunOnFileFault(console, SyncBulletinFiles(files));
    // One set under the folders' locks: the bulletins renamed first, then the
    // web copy; a failure on the way, even for want of memory, puts the old
    // set back.
    HoldMemoryInReserve();
    EndRunOnFileFault(console, PublishBulletinFiles(files));
    if (!consoleDevice) return notes;
    Delay(console, kPreviewPauseMs);
    // As the DOS program did after its pause: the console's colour set back to
    // white on black, so that what follows the preview is not in its colours.
    consoleDevice(std::string(AnsiAttr(kConsoleResetAttribute).View()) + std::string(kLineEnd));
    return notes;
}
