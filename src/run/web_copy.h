// The board's web copy of a run: the colour bulletin as BASE.html and
// BASE.png beside the bulletin files, opened, written and published as they
// are, after them.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bulletin_files.h"
#include "config/config.h"
#include "console/console.h"
#include "run/run.h"
#include "web/web.h"

// The thread that makes the page while the run makes the rows.
struct PageMaker;
struct PageMakerDeleter {
    void operator()(PageMaker* maker) const;  // the thread ended first
};

struct WebCopy {
    BulletinFile* page = nullptr;  // among the run's files, as the job asks for them
    BulletinFile* picture = nullptr;
    // The page's rows, made as the colour file's bytes pass (on the page's
    // thread while there is one: the run does not touch them meanwhile), and
    // its lines not yet written; its head is written once its first rows
    // (kHtmlLookRows, or all when there are fewer), kept until then, give
    // the page's look.
    DrawnPagePointer drawn;
    std::string title;
    std::vector<PageRow> firstRows;
    std::optional<HtmlPageLook> look;
    HtmlRowMemo lastRow;      // the line of the row made last, which the next is made from when it can be
    std::vector<char> lines;  // a block of the page's lines, and room for one more
    std::size_t linesMade = 0;
    std::string colorBytes;   // for the picture: the colour file up to its SAUCE record
    PictureRows pictureRows;  // the picture's, counted as the bytes pass
    // The page's thread, from the first byte to WriteWebCopy; none where no
    // thread could be started, the run then making the page itself.
    std::unique_ptr<PageMaker, PageMakerDeleter> maker;
};

// The names of the web copy's files, the page's then the picture's, as the
// job asks for them: opened with the bulletin files, after them.
std::vector<Str255> WebCopyNames(Console& console, const BulletinJob& job);
// The web copy of the files opened for those names.
WebCopy WebCopyOf(const BulletinJob& job, std::span<BulletinFile> files);
// Where the colour file's bytes go for the web copy, from its first to the
// last before its SAUCE record (handed to the page's thread, which the run
// waits for only when it is eight blocks behind; for the picture, kept and
// counted, the run refused once they make it too tall); empty when there is
// no web copy.
ConsoleDevice WebCopyTap(Console& console, WebCopy& web, const BulletinJob& job, const BulletinConfig& config);
// The end of a run whose picture would be taller than kMaxPictureRows: the
// reason, naming the picture's file and the limit, with exit code 252.
[[noreturn]] void RefuseTallPicture(Console& console, const BulletinJob& job);
// The page and the picture finished and written, the page's thread ended
// first; ends the run on any fault (the thread's too), before any file is
// published.
void WriteWebCopy(Console& console, WebCopy& web);
