// The writing of the run's files: the rows appended as they are made, the
// writing to the disk started early, and all of them flushed before they are
// published.
#pragma once

#include <span>
#include <string_view>

#include "bulletin_files.h"
#include "file_fault.h"

// A write that failed: its error number and what failed ("write", or "sync"
// when the writing to the disk could not be started); error 0 when none did.
// Small, with no name, so that the web page's thread can keep one.
struct WriteFault {
    int error = 0;
    const char* operation = "";
};
// The file's fault, for the run to end on (none when the write did not fail).
FileFault FaultOfWrite(const BulletinFile& file, WriteFault fault);

// Bytes at the end of a bulletin file, all written. Each time a new file
// holds a few more MiB, their writing to the disk is started, not waited
// for, so that the disk works while the rows are made and the sync at the
// end finds little left to do. Touches nothing but the file, so that the web
// page's thread may call it.
WriteFault AppendToBulletinFile(BulletinFile& file, std::string_view bytes);

// All of a run's files written: each one's permission bits and owner kept,
// and all flushed to the disk together; still open.
FileFault SyncBulletinFiles(std::span<BulletinFile> files);
