// The ends of a run.
#include "endings.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <new>
#include <pthread.h>
#include <unistd.h>

#include "messages.h"
#include "run/run.h"
#include "screen/screen.h"
#include "unfinished_files.h"

namespace {

// Standard error is the last word; if it cannot be written there is no one left to tell.
void WriteToStandardError(std::string_view text) { WriteAll(STDERR_FILENO, text); }

// The line a signal handler writes when the set is published, made before any
// signal can need it (a handler cannot build it).
std::string interruptedAfterPublishing;

// A signal ends the run with 128 + its number, unless the set is published:
// then the run has done its work, and ends as a success that says it was
// interrupted.
int ExitCodeOnSignal(int signal) {
    if (!SetPublished()) return 128 + signal;
    WriteToStandardError(interruptedAfterPublishing);
    return kExitNormal;
}

[[noreturn]] void EndRunOnSignal(Console& console, int signal) {
    if (SetPublished()) EndRunWithMessage(console, kExitNormal, InterruptedAfterPublishingMessage());
    EndRun(console, 128 + signal);
}

[[noreturn]] void EndOnConsoleFailure(Console& console, const ConsoleFailure& failure) {
    switch (failure.stop) {
    case ConsoleStop::KeyboardEnded:
        EndRunWithMessage(console, kExitKeyboardEnded, KeyboardEndedMessage(console.awaited));
    case ConsoleStop::Break: EndRunOnSignal(console, SIGINT);
    case ConsoleStop::HostFailed: break;
    }
    EndRunWithIoError(console, failure.name, failure.operation, failure.error);
}

// The usual end takes memory, and the page's thread may be the one that
// found none while the run goes on: the end is the signal handlers', which
// takes none and holds from any thread.
// Once the set is published the run has done its work, and ends as a
// success that says what happened. Both threads may find no memory at once:
// the first to get here ends the run, and another waits for that end, so
// that the reason is said once.
std::atomic_flag endingForWantOfMemory = ATOMIC_FLAG_INIT;

[[noreturn]] void EndOnOutOfMemory() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    if (endingForWantOfMemory.test_and_set())
        for (;;) pause();
    GiveBackNow();
    WriteToStandardError(OutOfMemoryLine());
    if (!SetPublished()) _exit(kExitOutOfMemory);
    WriteToStandardError(interruptedAfterPublishing);
    _exit(kExitNormal);
}

// The memory HoldMemoryInReserve holds back; taken by whichever thread first finds none.
constexpr std::size_t kMemoryReserve = 256 * 1024;
std::atomic<void*> memoryReserve{nullptr};

// The reserve, while there is one, lets the allocation that found no memory
// try again.
void OnOutOfMemory() {
    if (void* reserve = memoryReserve.exchange(nullptr); reserve != nullptr) {
        std::free(reserve);
        return;
    }
    EndOnOutOfMemory();
}

// Before any of the program's objects is made when it starts, since making
// them may already find no memory (priority 101 is the first that programs
// may use).
[[gnu::constructor(101)]] void TakeOutOfMemoryEnding() { std::set_new_handler(OnOutOfMemory); }

}  // namespace

void TakeConsoleEndings(Console& console) {
    console.stop = EndOnConsoleFailure;
    interruptedAfterPublishing = MessageLines({InterruptedAfterPublishingMessage()});
    SetSignalCleanup(RemoveUnfinishedFiles, ExitCodeOnSignal);
}

void HoldMemoryInReserve() {
    if (memoryReserve.load() != nullptr) return;
    void* reserve = std::malloc(kMemoryReserve);
    if (reserve == nullptr) EndOnOutOfMemory();
    if (void* held = memoryReserve.exchange(reserve); held != nullptr) std::free(held);
}

void EndRun(Console& console, int exitCode) { EndRunWithMessages(console, exitCode, {}); }

void EndRunWithMessages(Console& console, int exitCode, const std::vector<std::string>& messages) {
    // The host is released before the messages are written, so they land on a terminal that has
    // been given back. std::exit does not unwind the stack: destructors of the callers' locals do
    // not run.
    RemoveUnfinishedFiles();
    ReleaseHost(console);
    if (!messages.empty()) WriteToStandardError(MessageLines(messages));
    std::exit(exitCode);
}

void EndRunWithMessage(Console& console, int exitCode, std::string_view message) {
    EndRunWithMessages(console, exitCode, {std::string(message)});
}

void EndRunWithIoError(Console& console, std::string_view name, std::string_view operation, int error) {
    // An error of 0 or less would make a failed run exit as a success or with a meaningless code,
    // so EIO stands in for it.
    const int code = error > 0 ? error : EIO;
    EndRunWithMessage(console, code, IoFailureMessage(name, operation, code));
}

void EndRunOnFileError(Console& console, const Str255& name, std::string_view reason) {
    // Drawn first, while the console still holds the screen; the next call releases it.
    ShowFatalFileError(console, name);
    EndRunWithMessage(console, kExitFileError, PrintableName(name.View()) + ": " + std::string(reason));
}

void EndRunOnFileFault(Console& console, const FileFault& fault) {
    if (!fault.refusal.empty()) EndRunOnFileError(console, fault.name, fault.refusal);
    if (fault.error == 0) return;
    std::vector<std::string> lines = {IoFailureMessage(fault.name.View(), fault.operation, fault.error)};
    lines.insert(lines.end(), fault.notPutBack.begin(), fault.notPutBack.end());
    EndRunWithMessages(console, fault.error, lines);
}
