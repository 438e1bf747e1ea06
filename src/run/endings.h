// The ends of a run, all through the console so that the host terminal is
// given back first: the unfinished files removed, the screen brought up to
// date, the cursor left below it, the keyboard's mode restored and the keys
// typed ahead thrown away; then the messages on standard error and the exit.
// From the program's start on, an allocation that finds no memory, on any
// thread, ends the run at once with kExitOutOfMemory and its reason, as a
// signal ends it: the unfinished files removed and the terminal given back,
// nothing unwound; once the set is published, it ends as a success that
// says so.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "file_fault.h"
#include "text/text.h"

// The console's failures and its signal handlers' clean-up, both taken by the run.
void TakeConsoleEndings(Console& console);
// Memory held back for the run's last changes: the first allocation after
// it that finds no memory gets it and goes on, so that a failure while a set
// is published can still be reported and the old set put back. Ends the
// run (out of memory) when the reserve cannot be had.
void HoldMemoryInReserve();

[[noreturn]] void EndRun(Console& console, int exitCode);
// Then each message as a line of its own on standard error (none when there are none).
[[noreturn]] void EndRunWithMessages(Console& console, int exitCode, const std::vector<std::string>& messages);
[[noreturn]] void EndRunWithMessage(Console& console, int exitCode, std::string_view message);
// After a failed read, write, open or close; the exit code is the error number.
[[noreturn]] void EndRunWithIoError(Console& console, std::string_view name, std::string_view operation, int error);
// The file error screen naming the file, then the end of the run
// (kExitFileError) with "NAME: reason" on standard error.
[[noreturn]] void EndRunOnFileError(Console& console, const Str255& name, std::string_view reason);
// The run ends on a file's fault, if there is one: a refused file as
// EndRunOnFileError, a failed call as EndRunWithIoError.
void EndRunOnFileFault(Console& console, const FileFault& fault);
