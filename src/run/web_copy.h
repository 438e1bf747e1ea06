// The board's web copy of a run: the colour bulletin as BASE.html and
// BASE.png beside the bulletin files, opened, written and published as they
// are, after them.
#pragma once

#include <string>
#include <vector>

#include "bulletin_files.h"
#include "config/config.h"
#include "console/console.h"
#include "run/run.h"

struct WebCopy {
    std::vector<BulletinFile> files;  // the page's, then the picture's, as the job asks for them
    bool html = false;
    bool png = false;
    std::string colorBytes;  // the colour file's bytes up to its SAUCE record; kept only for a web copy
};

// The web copy's files opened, before the bulletin files (and checked against
// them): none when the job asks for no web copy.
WebCopy OpenWebCopy(Console& console, const BulletinJob& job, int inputFd);
// Where the colour file's bytes go for the web copy; empty when there is none.
ConsoleDevice WebCopyTap(WebCopy& web);
// The page and the picture made from the colour bytes, written and put on
// the disk; ends the run on any fault, before any file is published.
void WriteWebCopy(Console& console, WebCopy& web, const BulletinConfig& config);
