// A name walked to its file one name at a time, so that every symbolic link
// on the way is seen before it is followed: the bulletin files' names and
// the text file's. In a folder another user may write, that user's link could
// lead the run to any file the run may write, or show any file it may read in
// a bulletin; such a link is not followed.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include "file_fault.h"
#include "text/text.h"

// Where the walk ended: the folder (held open) and the file's name in it,
// which may not exist yet (empty when the name ends in a slash); or why it
// stopped.
struct Walked {
    int error = 0;
    int folderFd = -1;
    std::string leaf;
    std::string path;         // the file's path as walked, for a report
    std::string foreignLink;  // a link that may not be followed, as walked
    uid_t linkOwner = 0;
};

// Whether a file of this owner is one the run may trust at a name it walks
// through or writes to: the running user's or root's.
bool IsRunnersOrRoots(uid_t owner);

// The folder is opened as folderFlags ask: to be read and synced (a bulletin
// file's, O_RDONLY), or only to open a file in it (the text file's, O_PATH).
Walked WalkToFile(std::string path, int folderFlags);

// The refusal of a walk that stopped at a link it may not follow; no fault otherwise.
FileFault ForeignLinkFault(const Str255& name, const Walked& walked);

// The text file (or the configuration file) opened for reading, with the
// more flags given (a name that ends in a slash opens its folder, which the
// caller refuses), or why it cannot be.
struct OpenedText {
    int fd = -1;
    FileFault fault;
};
OpenedText OpenTextFile(const Str255& path, int moreFlags = 0);
