// The run's files put in place together: one run's set at a time, under a
// lock on each folder.
#pragma once

#include <span>

#include "bulletin_files.h"
#include "file_fault.h"

// Every new file renamed onto its name (in the order given: the bulletins,
// then the web copy), or copied into it where the folder lets the run write
// the file but not rename over it; then the folders synced and everything
// closed. On a fault the files are given up (DiscardBulletinFiles).
FileFault PublishBulletinFiles(std::span<BulletinFile> files);
