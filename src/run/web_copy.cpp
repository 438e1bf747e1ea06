// The web copy: the colour file's bytes kept as the pipeline writes them,
// then the page and the picture made of them and written into their files.
#include "web_copy.h"

#include "endings.h"
#include "messages.h"
#include "web/web.h"

namespace {

constexpr std::string_view kHtmlSuffix = ".html";
constexpr std::string_view kPngSuffix = ".png";

Str255 WebName(Console& console, const BulletinJob& job, std::string_view suffix) {
    if (job.baseName.Length() + suffix.size() > Str255::kMaxLength)
        EndRunOnFileError(console, Str255(job.baseName.ToString() + std::string(suffix)), OverlongNameReason());
    return job.baseName + suffix;
}

void WriteWebFile(Console& console, BulletinFile& file, std::string_view bytes) {
    if (const int error = WriteAll(file.fd, bytes); error != 0)
        EndRunWithIoError(console, file.name.View(), "write", error);
    FinishBulletinFile(console, file);
}

}  // namespace

WebCopy OpenWebCopy(Console& console, const BulletinJob& job, int inputFd) {
    WebCopy web;
    web.html = job.html;
    web.png = job.png;
    std::vector<Str255> names;
    if (web.html) names.push_back(WebName(console, job, kHtmlSuffix));
    if (web.png) names.push_back(WebName(console, job, kPngSuffix));
    if (!names.empty()) web.files = OpenMoreFiles(console, job, inputFd, names);
    return web;
}

ConsoleDevice WebCopyTap(WebCopy& web) {
    if (web.files.empty()) return {};
    return [&web](std::string_view bytes) { web.colorBytes += bytes; };
}

void WriteWebCopy(Console& console, WebCopy& web, const BulletinConfig& config) {
    std::size_t next = 0;
    if (web.html)
        WriteWebFile(console, web.files[next++], HtmlPage(DrawnPageRows(web.colorBytes), config.boardName.View()));
    if (!web.png) return;
    BulletinFile& file = web.files[next];
    const PngOutcome picture = PngPicture(web.colorBytes);
    if (picture.bytes.empty()) EndRunOnFileError(console, file.name, PictureFailureReason(picture.error));
    WriteWebFile(console, file, picture.bytes);
}
