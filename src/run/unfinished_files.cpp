// The registry of unfinished files. The signal handlers remove them, so it is
// a fixed table written in an order a handler can trust: noted is set last.
#include "unfinished_files.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

struct UnfinishedFile {
    volatile sig_atomic_t noted = 0;
    int folderFd = -1;
    char name[kMaxUnfinishedName + 1]{};
};

UnfinishedFile unfinished[kMaxUnfinishedFiles];
volatile sig_atomic_t published = 0;

}  // namespace

int NoteUnfinishedFile(int folderFd, std::string_view name) {
    if (name.size() > kMaxUnfinishedName) return -1;
    for (int slot = 0; slot < kMaxUnfinishedFiles; ++slot) {
        UnfinishedFile& file = unfinished[slot];
        if (file.noted != 0) continue;
        file.folderFd = folderFd;
        std::memcpy(file.name, name.data(), name.size());
        file.name[name.size()] = '\0';
        std::atomic_signal_fence(std::memory_order_seq_cst);
        file.noted = 1;
        return slot;
    }
    return -1;
}

void ForgetUnfinishedFile(int slot) {
    if (slot >= 0 && slot < kMaxUnfinishedFiles) unfinished[slot].noted = 0;
}

void RemoveUnfinishedFiles() {
    for (UnfinishedFile& file : unfinished) {
        if (file.noted == 0) continue;
        unlinkat(file.folderFd, file.name, 0);
        file.noted = 0;
    }
}

void NoteSetPublished() { published = 1; }

bool SetPublished() { return published != 0; }
