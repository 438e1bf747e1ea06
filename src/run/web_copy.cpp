// The web copy: the page made and written as the colour file's bytes pass
// (the driver holds no more than a screen), the picture drawn from those
// bytes, kept whole, at the end (libansilove takes them in memory).
#include "web_copy.h"

#include "endings.h"
#include "messages.h"

namespace {

constexpr std::string_view kHtmlSuffix = ".html";
constexpr std::string_view kPngSuffix = ".png";
constexpr std::size_t kPageBlock = 64 * 1024;  // of the page's lines, written at once

Str255 WebName(Console& console, const BulletinJob& job, std::string_view suffix) {
    if (job.baseName.Length() + suffix.size() > Str255::kMaxLength)
        EndRunOnFileError(console, Str255(job.baseName.ToString() + std::string(suffix)), OverlongNameReason());
    return job.baseName + suffix;
}

// The page's lines made so far written.
void WritePageLines(Console& console, WebCopy& web) {
    WriteBulletinBytes(console, *web.page, std::string_view(web.lines.data(), web.linesMade));
    web.linesMade = 0;
}

// The page's head, in the page's attribute.
void StartPage(Console& console, WebCopy& web, ScreenAttribute attribute) {
    web.pageAttribute = attribute;
    WriteBulletinBytes(console, *web.page, HtmlPageHead(web.title, attribute));
}

// A row of the page made into its line, after its head; a block of lines
// written whenever it is made.
void AppendPageRow(Console& console, WebCopy& web, const PageRow& row) {
    if (!web.pageAttribute) StartPage(console, web, HtmlPageAttribute({&row, 1}));
    if (web.linesMade + kHtmlRowRoom > web.lines.size()) WritePageLines(console, web);
    const char* const end = PutHtmlRow(web.lines.data() + web.linesMade, row, *web.pageAttribute);
    web.linesMade = static_cast<std::size_t>(end - web.lines.data());
}

}  // namespace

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

ConsoleDevice WebCopyTap(Console& console, WebCopy& web, const BulletinConfig& config) {
    if (web.page == nullptr && web.picture == nullptr) return {};
    if (web.page != nullptr) {
        web.drawn = StartDrawnPage();
        web.title = config.boardName.ToString();
        web.lines.resize(kPageBlock + kHtmlRowRoom);
    }
    return [&console, &web](std::string_view bytes) {
        if (web.picture != nullptr) web.colorBytes += bytes;
        if (web.page == nullptr) return;
        FeedDrawnPageRows(*web.drawn, bytes, [&](const PageRow& row) { AppendPageRow(console, web, row); });
    };
}

void WriteWebCopy(Console& console, WebCopy& web) {
    if (web.page != nullptr) {
        for (const PageRow& row : RowsLeftOnPage(*web.drawn)) AppendPageRow(console, web, row);
        if (!web.pageAttribute) StartPage(console, web, HtmlPageAttribute({}));
        WritePageLines(console, web);
        WriteBulletinBytes(console, *web.page, HtmlPageTail());
    }
    if (web.picture == nullptr) return;
    const PngOutcome picture = PngPicture(web.colorBytes);
    if (picture.bytes.empty()) EndRunOnFileError(console, web.picture->name, PictureFailureReason(picture.error));
    WriteBulletinBytes(console, *web.picture, picture.bytes);
}
