// Every message the program writes to standard error, in plain words: the
// program's name before each line, what a failure's reason says, the notes
// on the text after a successful run, and the faults of a command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "console/console.h"
#include "text/text.h"

struct BulletinJob;
struct EraseOutcome;

// An argument's first bytes in quotes, as a report quotes it: control
// characters as "?", a UTF-8 character never cut, "..." after a cut one.
std::string QuotedArgument(std::string_view argument);
// The lines as standard error shows them: "placardsmith: " before each, a newline after.
std::string MessageLines(const std::vector<std::string>& messages);
// A command line that cannot be run: its fault, then where to read the usage.
std::string UsageErrorText(std::string_view fault);
// An argument that starts with "-" and is no option; a single-dash one may
// have been meant as a file name, and the fault says how to give it.
std::string UnknownOptionFault(std::string_view option);
// An option that takes a value given as the last argument, or with an empty
// value where none can be meant: what should follow it ("the base name of
// the bulletin files").
std::string MissingValueFault(std::string_view option, std::string_view value);
// An option of a run that makes bulletin files given with --view or --check
// (the mode), which do not: why it cannot go with it ("makes no bulletin
// files").
std::string NotWithModeFault(std::string_view option, std::string_view mode, std::string_view why);
// Two options that each make the run something else (--view, --check).
std::string ExclusiveOptionsFault(std::string_view option, std::string_view other);
// The forms --date-format takes, "MM-DD-YYYY (the default), ... or DD.MM.YYYY".
std::string DateFormList();
// --date-format with a form it does not know: the forms it knows.
std::string UnknownDateFormFault(std::string_view form);
// An option that needs an operand given without one ("--view needs the name of a file").
std::string MissingOperandFault(std::string_view option, std::string_view operand);

// "NAME: OPERATION failed: error N (the system's words)".
std::string IoFailureMessage(std::string_view name, std::string_view operation, int error);
// What was being done, then the operating system's reason for its failure, in its words.
enum class FileFailure { Open, Create, Read, Close };
std::string FailureReason(FileFailure what, int error);
std::string FileCheckReason(const FileCheck& found);
// "BULLET.CFG: line N, ...": the first bad numeric line of the configuration
// file and how to mend it.
std::string BadConfigMessage(std::string_view configName, const ConfigOutcome& outcome);
// What the self-check found and what became of the file it judged.
std::string AlteredReason(const EraseOutcome& erased);
// What was awaited when the keys ran out (Console::awaited).
std::string KeyboardEndedMessage(AwaitedKey awaited);
// Memory ran out; and the line that says so on standard error, made ahead,
// so that it can be written when there is no memory.
std::string OutOfMemoryReason();
std::string_view OutOfMemoryLine();
// The self-check cannot find the running program's file without /proc: the run is refused.
std::string SelfCheckWithoutProcMessage(std::string_view file, int error);
std::string OverlongNameReason();
// The web copy's picture: a build without libansilove, and why the library
// drew none (its own reason, or empty when it gave none).
// --png in a build without libansilove's header, or a run that cannot load the library.
std::string NoPngSupportFault(bool built, std::string_view loadError);
std::string PngOutOfMemoryMessage(std::string_view loadError);
std::string PictureFailureReason(std::string_view libraryReason);
// A bulletin taller than a picture is drawn of, with --png.
std::string PictureTooTallReason();

// --check: a file past the largest it takes (regular: by its size; else
// read on past it), and a BULLET.CFG whose suffixes cannot be used.
std::string TooLargeToCheckReason(bool regular);
std::string ConfigNotUsedMessage(std::string_view configName, const ConfigOutcome& outcome);
// The same for a configuration file that could not be opened: why not.
std::string ConfigNotOpenedMessage(std::string_view configName, std::string_view refusal);

// The reasons a bulletin file's name is refused before any file is made.
std::string ReservedNameReason(std::string_view prefix);
std::string SocketReason();
std::string UnreadPipeReason();
// It leads to what the run reads or makes: what, and its name as shown. The
// bulletin file is the job's (0 colour, 1 mono, 2 plain); when its suffix
// is empty, or the same as an earlier bulletin's, the reason says which
// line of the configuration file that is.
enum class Collision { TextFile, Configuration, BulletinFile };
std::string CollisionReason(Collision with, std::string_view name, const BulletinJob& job, std::size_t bulletin);
// A name with a NUL byte: from the suffix of the job's configuration file's
// line 5, 6 or 7 (suffix 0, 1 or 2: colour, mono, plain), or as typed
// (suffix -1).
std::string NulNameReason(const BulletinJob& job, int suffix);
// What stands at a name, as the reasons below name it.
enum class FileKind { Folder, Link, Pipe, Socket, Device };
// A symbolic link on the way to a file, or a pipe, socket or device at a
// bulletin's name, that is neither the running user's nor root's: its path
// as walked, its owner and the running user.
std::string ForeignFileReason(FileKind kind, std::string_view path, unsigned owner, unsigned runner);
// What stands at a bulletin's name, found under the lock before the first
// rename, is no longer a file the run can replace: nothing was replaced.
std::string ChangedKindReason(FileKind kind);
// Another file took the name between its check and its opening.
std::string ReplacedWhileCheckedReason();
// A failed publishing after which a file could not be put back: why (the
// undoing failed with the error number, the file system kept no old file,
// the file was rewritten in place); it holds what the run wrote.
enum class NotPutBack { Failed, NoOldFile, Rewritten };
std::string NotPutBackMessage(std::string_view name, NotPutBack why, int error = 0);
// A signal ended the run after its set was published.
std::string InterruptedAfterPublishingMessage();

// The notes on the command line after a successful run: a second operand
// that is not Y, y, N, n or empty (the scroll-stop line is left out), and the
// operands after it, which are ignored.
std::vector<std::string> ArgumentNotes(const std::vector<std::string_view>& operands);
// The note on a configuration file that ends before its last line, whose
// missing lines were taken as empty; none for one that holds them all.
std::vector<std::string> ConfigNotes(std::string_view configName, const ConfigOutcome& outcome);
// NoteTexts (run/run.h), the notes on the text, are worded with these (notes.cpp).
