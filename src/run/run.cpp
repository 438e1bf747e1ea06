// The run sequence: every phase once, in a fixed order, ended by an exit code.
#include "run/run.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "run_private.h"
#include "screen/screen.h"
#include "version.h"

namespace {

// The state of the run, for its whole life.
Console console;
BulletinConfig config;
BorderStyle style;
BulletinJob job;

constexpr std::string_view kUsageText =
    "Usage: placardsmith [TEXTFILE [Y]]\n"
    "\n"
    "Makes three bulletin files from TEXTFILE, framed and titled as BULLET.CFG\n"
    "in the current directory says: TEXTFILE plus the colour, the mono and the\n"
    "plain suffix. Y as the second argument appends the scroll-stop line.\n"
    "Without arguments the job is asked for on the screen.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

// The text of --help or --version when that is the only argument.
std::string InformationRequested(int argc, char** argv) {
    if (argc != 2) return {};
    const std::string_view arg = argv[1];
    if (arg == "--help") return std::string(kUsageText);
    if (arg == "--version") return std::string(kProgramTitle) + "\n";
    return {};
}

int ShowInformation(std::string_view text) {
    const int error = WriteAll(STDOUT_FILENO, text);
    if (error == 0) return kExitNormal;
    std::fprintf(stderr, "placardsmith: standard output: write failed: error %d (%s)\n", error,
                 std::strerror(error));
    return error;
}

// BULLET.CFG into config, or the end of the run on the screen its fault calls for.
void TakeConfiguration() {
    const ConfigOutcome read = ReadConfig(kBorderStyleCount);
    switch (read.problem) {
    case ConfigProblem::None: break;
    case ConfigProblem::Unusable:
        EndRunOnFileError(console, Str255(kConfigFileName), "cannot be opened for reading and writing");
    case ConfigProblem::BadLine:
        ShowConfigError(console);
        EndRun(console, kExitConfigError);
    case ConfigProblem::ReadFailed: EndRunWithIoError(console, kConfigFileName, "read", read.error);
    case ConfigProblem::CloseFailed: EndRunWithIoError(console, kConfigFileName, "close", read.error);
    }
    config = read.config;
}

}  // namespace

void EndRunOnFileError(Console& target, const Str255& name, std::string_view reason) {
    ShowFatalFileError(target, name);
    EndRunWithMessage(target, kExitFileError, PrintableName(name.View()) + ": " + std::string(reason));
}

void SetOutputPaths(BulletinJob& target, const BulletinConfig& values) {
    target.colorPath = target.baseName + values.colorSuffix;
    target.monoPath = target.baseName + values.monoSuffix;
    target.asciiPath = target.baseName + values.asciiSuffix;
}

BulletinJob JobFromArguments(const Str255& first, const Str255& second,
                             const BulletinConfig& values) {
    BulletinJob made;
    made.baseName = first;
    made.inputPath = first;
    made.scrollStop = second == Str255("y") || second == Str255("Y");
    SetOutputPaths(made, values);
    return made;
}

int RunProgram(int argc, char** argv) {
    if (const std::string text = InformationRequested(argc, argv); !text.empty()) return ShowInformation(text);
    // A file that outgrows the size limit is then a failed write like any other.
    std::signal(SIGXFSZ, SIG_IGN);
    StartConsole(console);
    CheckOwnExecutable(console);
    SetCursorVisible(console, false);
    TakeConfiguration();
    style = BuiltInStyle(config.borderStyle);
    ShowTitleScreen(console);
    WaitForDollar(console);
    if (argc > 1) job = JobFromArguments(Str255(argv[1]), Str255(argc > 2 ? argv[2] : ""), config);
    else job = JobFromDialogue(console, config);
    // The screen turns the colour the "$" prompt or the dialogue left in force.
    ClearScreen(console.page);
    const TextNotes notes = RunBulletin(console, config, style, job,
                                        [](std::string_view bytes) { WriteConsoleDevice(console, bytes); });
    ShowFinishScreen(console, job.baseName);
    SetCursorVisible(console, true);
    EndRunWithMessages(console, kExitNormal, NoteTexts(job.inputPath, notes));
}
