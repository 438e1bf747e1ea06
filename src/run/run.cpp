// The run sequence: every phase once, in a fixed order, ended by an exit code.
#include "run/run.h"

#include <unistd.h>
#include <string>
#include <string_view>

#include "check_files.h"
#include "endings.h"
#include "messages.h"
#include "options.h"
#include "self_check.h"
#include "view.h"
#include "screen/screen.h"
#include "version.h"
#include "web/web.h"

namespace {

// The state of the run, for its whole life.
Console console;
BulletinConfig config;
BorderStyle style;
BulletinJob job;

int ShowInformation(std::string_view text) {
    const int error = WriteAll(STDOUT_FILENO, text);
    if (error == 0) return kExitNormal;
    WriteAll(STDERR_FILENO, MessageLines({IoFailureMessage("standard output", "write", error)}));
    return error;
}

// A command line that cannot be run: nothing is read and nothing drawn.
int ShowUsageError(std::string_view fault) {
    WriteAll(STDERR_FILENO, UsageErrorText(fault));
    return kExitUsage;
}

// BULLET.CFG into config, or the end of the run on the screen its fault calls for.
void TakeConfiguration(TextEncoding encoding) {
    const ConfigOutcome read = ReadConfig(kBorderStyleCount, encoding);
    switch (read.problem) {
    case ConfigProblem::None: break;
    case ConfigProblem::Unusable: EndRunOnFileError(console, Str255(kConfigFileName), FileCheckReason(read.file));
    case ConfigProblem::BadLine:
        ShowConfigError(console);
        EndRunWithMessage(console, kExitConfigError, BadConfigMessage(read));
    case ConfigProblem::ReadFailed: EndRunWithIoError(console, kConfigFileName, "read", read.error);
    case ConfigProblem::CloseFailed: EndRunWithIoError(console, kConfigFileName, "close", read.error);
    }
    config = read.config;
}

}  // namespace

// A batch run goes through the same phases as an attended one, without the
// title, the "$" wait, the preview and its pause, and the finish screen:
// nothing is drawn, no key is read and no pause is waited out.
int RunProgram(int argc, char** argv) {
    const Arguments given = ParseArguments(argc, argv);
    if (!given.fault.empty()) return ShowUsageError(given.fault);
    if (given.help) return ShowInformation(UsageText());
    if (given.version) return ShowInformation(std::string(kProgramTitle) + "\n");
    if (given.png) {
        const PngSupport png = PngSupportOfThisRun();
        if (!png.built || !png.loadError.empty()) return ShowUsageError(NoPngSupportFault(png.built, png.loadError));
    }
    // --check draws nothing, whatever else the command line says.
    const bool attended = !given.batch && !given.check;
    if (!attended) console.sleep = [](int) {};
    TakeConsoleEndings(console);
    StartConsole(console, attended ? HostUse::Attended : HostUse::Unattended);
    CheckOwnExecutable(console);
    const TextEncoding encoding = given.cp437 ? TextEncoding::Cp437 : TextEncoding::Detect;
    if (given.view) ViewFiles(console, given.operands);
    if (given.check) CheckFiles(console, given.operands, encoding);
    SetCursorVisible(console, false);
    TakeConfiguration(encoding);
    style = BuiltInStyle(config.borderStyle);
    if (attended) {
        ShowTitleScreen(console);
        WaitForDollar(console);
    }
    if (given.operands.empty()) job = JobFromDialogue(console, config);
    else
        job = JobFromArguments(given.operands[0], Str255(given.operands.size() > 1 ? given.operands[1] : ""), config,
                               given.output);
    // The screen turns the colour the "$" prompt or the dialogue left in force.
    ClearScreen(console.page);
    job.encoding = encoding;
    job.sauce = given.sauce;
    job.html = given.html;
    job.png = given.png;
    const ConsoleDevice preview = [](std::string_view bytes) { WriteConsoleDevice(console, bytes); };
    const TextNotes notes = RunBulletin(console, config, style, job, attended ? preview : ConsoleDevice());
    if (attended) ShowFinishScreen(console, job.baseName);
    SetCursorVisible(console, true);
    EndRunWithMessages(console, kExitNormal,
                       given.quiet ? std::vector<std::string>() : NoteTexts(job.inputPath, notes));
}
