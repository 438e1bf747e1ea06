// Run control: the run sequence, the job from the command line or the
// dialogue, and the generation pipeline.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compose/compose.h"
#include "config/config.h"
#include "console/console.h"
#include "text/text.h"

// How a run ends. A run ended by signal N ends with 128 + N, and a failed
// read, write, open or close with the error number.
enum ExitCode : int {
    kExitNormal = 0,
    kExitWarnings = 1,          // --check: a file has a warning
    kExitUsage = 2,             // an unknown option, or an option without what it needs
    kExitOutOfMemory = ENOMEM,  // memory ran out: its error number, as a failed call gives it
    kExitFileError = 252,       // a file that cannot be found, opened or created
    kExitConfigError = 253,     // a bad line in BULLET.CFG
    kExitKeyboardEnded = 254,   // a key was awaited and none can ever come
    kExitAltered = 255,         // the self-check failed
};

// The job. asciiPath is the plain bulletin's path (the DOS program's ASCII file).
struct BulletinJob {
    Str255 inputPath;
    Str255 baseName;
    bool scrollStop = false;
    Str255 colorPath;
    Str255 monoPath;
    Str255 asciiPath;
    // A name that does not fit in 255 characters, whole; empty when all fit.
    std::string overlongName;
    TextEncoding encoding = TextEncoding::Detect;  // how the text file's characters are taken
    bool sauce = false;                            // each bulletin ends with a Ctrl-Z and a SAUCE record
    bool html = false;                             // the web copy's page, baseName.html
    bool png = false;                              // the web copy's picture, baseName.png
    bool wrap = false;                             // the text's paragraphs flowed into the frame
    DateForm dateForm = DateForm::MonthDayYear;    // of the title row's date
    // The configuration file the run read, as the command line names it.
    std::string configName = std::string(kConfigFileName);
};

// baseName plus each rendition's suffix, joined as plain text (a join that
// does not fit is noted in overlongName).
void SetOutputPaths(BulletinJob& job, const BulletinConfig& config);
// The job of "placardsmith NAME [Y]" (argument 2 empty when absent): NAME is
// the text file and the base name of the bulletin files.
// With output (-o BASE), the bulletin files are BASE plus each suffix instead.
BulletinJob JobFromArguments(std::string_view first, const Str255& second, const BulletinConfig& config,
                             std::optional<std::string_view> output = std::nullopt);

// The job asked for on the screen; may end the run (the user declines, or the
// text file is missing).
BulletinJob JobFromDialogue(Console& console, const BulletinConfig& config);

// Where the colour rows of the live preview go (the console device); empty
// for a run without a preview.
using ConsoleDevice = std::function<void(std::string_view bytes)>;

// Lines of the text a note names: how many there are, and the numbers (from
// 1) of the first kNotedLinesShown of them.
inline constexpr std::size_t kNotedLinesShown = 10;
struct NotedLines {
    std::int64_t count = 0;
    std::vector<std::int64_t> first;
};

// What a SysOp is told about the text after a run: the characters that were
// written as "?" and their lines, the lines longer than a body row holds that
// push the frame out, the lines cut at 255 characters, the lines whose row
// fills column 80 exactly, and the lines with escape sequences, which the
// mono and plain files carry as they are.
struct TextNotes {
    bool flowed = false;  // the text was flowed (--wrap): a line longer than a row is one kept as it stands
    std::int64_t unknownCharacters = 0;
    NotedLines unknownLines;
    NotedLines longLines;  // not cut, nor filling column 80 exactly
    NotedLines cutLines;
    NotedLines fullRowLines;
    NotedLines escapeLines;
};

// The generation pipeline: reads job.inputPath and writes the three bulletin
// files and the preview, then pauses on the preview and resets the console's
// colour (neither without a preview); ends the run itself on any error.
// Returns what the notes on the text need.
TextNotes RunBulletin(Console& console, const BulletinConfig& config, const BorderStyle& style, const BulletinJob& job,
                      const ConsoleDevice& consoleDevice);

// The notes' lines for standard error, each without the program's name and
// its newline; none when there is nothing to say. textName names the text.
std::vector<std::string> NoteTexts(const Str255& textName, const TextNotes& notes);

// The whole run, from the options to the finish screen; returns the exit
// code of a run that ends before the console is taken (--help, --version, a
// command line that cannot be run).
int RunProgram(int argc, char** argv);
