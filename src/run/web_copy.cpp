// The web copy: the page made and written as the colour file's bytes pass
// (the driver holds no more than a screen), on a thread of its own while the
// run makes the rows, the picture drawn from those bytes, kept whole, at the
// end (libansilove takes them in memory).
#include "web_copy.h"

#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <pthread.h>

#include "bulletin_writes.h"
#include "endings.h"
#include "messages.h"

// The page's thread: the colour file's blocks handed to it as they are
// written, drawn by the driver and made into the page's lines there. It
// touches nothing but the page's file and what is here; a fault is kept, and
// the blocks after it dropped, for the run to report once the thread ended.
struct PageMaker {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::string> blocks;  // handed over, not yet drawn
    bool ended = false;              // no block comes after them; the thread joined once they are drawn
    WriteFault fault;
    pthread_t thread{};
};

namespace {

constexpr std::string_view kHtmlSuffix = ".html";
constexpr std::string_view kPngSuffix = ".png";
constexpr std::size_t kPageBlock = 64 * 1024;  // of the page's lines, written at once
// Blocks of the colour file handed over before the run waits for the thread:
// enough to ride out a slow write of the page, few enough to keep the run small.
constexpr std::size_t kBlocksWaiting = 8;
// The page's thread's stack: it draws and writes in frames of a few KiB (it
// runs in 16 KiB), where the system's default would take 8 MiB of the
// address space, which a limit on it (ulimit -v) then lacks.
constexpr std::size_t kPageStackBytes = 256 * 1024;

Str255 WebName(Console& console, const BulletinJob& job, std::string_view suffix) {
    if (job.baseName.Length() + suffix.size() > Str255::kMaxLength)
        EndRunOnFileError(console, Str255(job.baseName.ToString() + std::string(suffix)), OverlongNameReason());
    return job.baseName + suffix;
}

// The page's lines made so far written.
WriteFault WritePageLines(WebCopy& web) {
    const WriteFault fault = AppendToBulletinFile(*web.page, std::string_view(web.lines.data(), web.linesMade));
    web.linesMade = 0;
    return fault;
}

// A row of the page made into its line; a block of lines written whenever
// it is made.
WriteFault PutPageRow(WebCopy& web, const PageRow& row) {
    if (web.linesMade + kHtmlRowRoom > web.lines.size())
        if (const WriteFault fault = WritePageLines(web); fault.error != 0) return fault;
    const char* const end = PutHtmlRowAfter(web.lines.data() + web.linesMade, row, *web.look, web.lastRow);
    web.linesMade = static_cast<std::size_t>(end - web.lines.data());
    return {};
}

// The page's head, in the look of its first rows, and those rows.
WriteFault StartPage(WebCopy& web) {
    web.look = HtmlPageLookOf(web.firstRows);
    if (const WriteFault fault = AppendToBulletinFile(*web.page, HtmlPageHead(web.title, *web.look)); fault.error != 0)
        return fault;
    for (const PageRow& row : web.firstRows)
        if (const WriteFault fault = PutPageRow(web, row); fault.error != 0) return fault;
    web.firstRows = {};
    return {};
}

// A row of the page, kept until the first rows give the page's look.
WriteFault AppendPageRow(WebCopy& web, const PageRow& row) {
    if (web.look) return PutPageRow(web, row);
    web.firstRows.push_back(row);
    return web.firstRows.size() < kHtmlLookRows ? WriteFault{} : StartPage(web);
}

// The colour file's bytes drawn and made into the page's rows, until a fault.
void DrawPage(WebCopy& web, WriteFault& fault, std::string_view bytes) {
    FeedDrawnPageRows(*web.drawn, bytes, [&](const PageRow& row) {
        if (fault.error == 0) fault = AppendPageRow(web, row);
    });
}

void* MakePage(void* copy) {
    WebCopy& web = *static_cast<WebCopy*>(copy);
    PageMaker& maker = *web.maker;
    for (;;) {
        std::string block;
        {
            std::unique_lock hold(maker.lock);
            maker.changed.wait(hold, [&] { return !maker.blocks.empty() || maker.ended; });
            if (maker.blocks.empty()) return nullptr;
            block = std::move(maker.blocks.front());
            maker.blocks.pop_front();
        }
        maker.changed.notify_one();  // the run may wait for room
        if (maker.fault.error == 0) DrawPage(web, maker.fault, block);
    }
}

// The thread started with every signal blocked, so that a signal is taken by
// the run itself, as the run's endings and its publishing expect. Where no
// thread can be started the run makes the page itself.
void StartPageMaker(WebCopy& web) {
    web.maker.reset(new PageMaker());
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kPageStackBytes);
    const bool started = pthread_create(&web.maker->thread, &attributes, MakePage, &web) == 0;
    pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (started) return;
    web.maker->ended = true;  // no thread to end
    web.maker.reset();
}

void HandOver(PageMaker& maker, std::string_view bytes) {
    {
        std::unique_lock hold(maker.lock);
        maker.changed.wait(hold, [&] { return maker.blocks.size() < kBlocksWaiting; });
        maker.blocks.emplace_back(bytes);
    }
    maker.changed.notify_one();
}

// The thread's end, once it has drawn every block; its fault, if any.
WriteFault EndPageMaker(PageMaker& maker) {
    {
        std::lock_guard hold(maker.lock);
        maker.ended = true;
    }
    maker.changed.notify_one();
    pthread_join(maker.thread, nullptr);
    return maker.fault;
}

}  // namespace

void PageMakerDeleter::operator()(PageMaker* maker) const {
    if (!maker->ended) EndPageMaker(*maker);
    delete maker;
}

std::vector<Str255> WebCopyNames(Console& console, const BulletinJob& job) {
    std::vector<Str255> names;
    if (job.html) names.push_back(WebName(console, job, kHtmlSuffix));
    if (job.png) names.push_back(WebName(console, job, kPngSuffix));
    return names;
}

WebCopy WebCopyOf(const BulletinJob& job, std::span<BulletinFile> files) {
    WebCopy web;
    if (job.html) web.page = &files.front();
    if (job.png) web.picture = &files.back();
    return web;
}

void RefuseTallPicture(Console& console, const BulletinJob& job) {
    EndRunOnFileError(console, WebName(console, job, kPngSuffix), PictureTooTallReason());
}

ConsoleDevice WebCopyTap(Console& console, WebCopy& web, const BulletinJob& job, const BulletinConfig& config) {
    if (web.page == nullptr && web.picture == nullptr) return {};
    if (web.page != nullptr) {
        web.drawn = StartDrawnPage(Erasures::Canvas);
        web.title = config.boardName.ToString();
        web.lines.resize(kPageBlock + kHtmlRowRoom);
        StartPageMaker(web);
    }
    return [&console, &web, &job](std::string_view bytes) {
        if (web.picture != nullptr) {
            CountPictureRows(web.pictureRows, bytes);
            if (web.pictureRows.drawn > kMaxPictureRows) RefuseTallPicture(console, job);
            web.colorBytes += bytes;
        }
        if (web.page == nullptr) return;
        if (web.maker) return HandOver(*web.maker, bytes);
        WriteFault fault;
        DrawPage(web, fault, bytes);
        EndRunOnFileFault(console, FaultOfWrite(*web.page, fault));
    };
}

void WriteWebCopy(Console& console, WebCopy& web) {
    if (web.page != nullptr) {
        const BulletinFile& page = *web.page;
        if (web.maker) EndRunOnFileFault(console, FaultOfWrite(page, EndPageMaker(*web.maker)));
        for (const PageRow& row : RowsLeftOnPage(*web.drawn))
            EndRunOnFileFault(console, FaultOfWrite(page, AppendPageRow(web, row)));
        if (!web.look) EndRunOnFileFault(console, FaultOfWrite(page, StartPage(web)));
        EndRunOnFileFault(console, FaultOfWrite(page, WritePageLines(web)));
        EndRunOnFileFault(console, FaultOfWrite(*web.page, AppendToBulletinFile(*web.page, HtmlPageTail())));
    }
    if (web.picture == nullptr) return;
    const PngOutcome picture = PngPicture(web.colorBytes);
    if (picture.outOfMemory)
        EndRunWithMessage(console, kExitOutOfMemory,
                          PrintableName(web.picture->name.View()) + ": " + PictureFailureReason(OutOfMemoryReason()));
    if (picture.bytes.empty()) EndRunOnFileError(console, web.picture->name, PictureFailureReason(picture.error));
    EndRunOnFileFault(console, FaultOfWrite(*web.picture, AppendToBulletinFile(*web.picture, picture.bytes)));
}
