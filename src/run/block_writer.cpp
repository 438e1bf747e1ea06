// The writing thread of the bulletin files' blocks.
#include <csignal>
#include <functional>
#include <pthread.h>

#include "run_private.h"

namespace {

void WriteQueuedBlocks(BlockWriter& writer) {
    std::unique_lock lock(writer.mutex);
    for (;;) {
        writer.changed.wait(lock, [&writer] { return writer.stopping || !writer.queue.empty(); });
        // An empty queue here means stopping is set: blocks queued before the stop are still
        // handled.
        if (writer.queue.empty()) return;
        const QueuedBlock block = writer.queue.front();
        writer.queue.pop_front();
        if (writer.error == 0) {
            // Unlocked, so that more blocks can be queued during a slow write.
            lock.unlock();
            const int error = WriteAll(block.fd, block.bytes);
            lock.lock();
            if (error != 0 && writer.error == 0) {
                writer.error = error;
                writer.failedFile = block.file;
            }
        }
        // Counted even when the write failed or was skipped after an earlier error, so that no
        // waiter hangs.
        ++writer.done[static_cast<std::size_t>(block.file)];
        writer.changed.notify_all();
    }
}

// The thread starts with every signal blocked and the run's mask is restored.
void StartThread(BlockWriter& writer) {
    sigset_t all, previous;
    sigfillset(&all);
    // A new thread inherits its creator's mask, so this must come before the thread is made.
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    writer.thread = std::thread(WriteQueuedBlocks, std::ref(writer));
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

void QueueBlock(BlockWriter& writer, const QueuedBlock& block) {
    // The thread handle is read outside the mutex: queueing and stopping must not overlap in
    // different threads.
    if (!writer.thread.joinable()) StartThread(writer);
    {
        const std::lock_guard lock(writer.mutex);
        writer.queue.push_back(block);
    }
    writer.changed.notify_all();
}

// The count is a running total per file: 3 waits until three of its blocks are handled. An error
// in any file also ends the wait, so success shows only in FailedWrite.
void WaitForBlocks(BlockWriter& writer, int file, std::uint64_t count) {
    std::unique_lock lock(writer.mutex);
    writer.changed.wait(lock, [&] { return writer.error != 0 || writer.done[static_cast<std::size_t>(file)] >= count; });
}

WriteFailure FailedWrite(BlockWriter& writer) {
    const std::lock_guard lock(writer.mutex);
    return {writer.error, writer.failedFile};
}

void StopBlockWriter(BlockWriter& writer) {
    if (!writer.thread.joinable()) return;
    {
        const std::lock_guard lock(writer.mutex);
        writer.stopping = true;
    }
    writer.changed.notify_all();
    writer.thread.join();
}
