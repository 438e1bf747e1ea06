// The run sequence: every phase once, in a fixed order, ended by an exit code.
#include "run/run.h"

#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <string_view>

#include "bulletin_files.h"
#include "check_files.h"
#include "endings.h"
#include "messages.h"
#include "options.h"
#include "path_walk.h"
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

// --png in a run that has no picture to offer: the library is missing, or
// memory ran out while it was loaded.
int ShowNoPngSupport(const PngSupport& png) {
    if (!png.outOfMemory) return ShowUsageError(NoPngSupportFault(png.built, png.loadError));
    WriteAll(STDERR_FILENO, MessageLines({PngOutOfMemoryMessage(png.loadError)}));
    return kExitOutOfMemory;
}

// The configuration file (BULLET.CFG, or the one the command line names)
// read, or the end of the run on the screen its fault calls for. Its
// name is walked as the text file's is, so that another user's link cannot
// show a file of the run's in a bulletin or a report; a pipe is not waited
// for, since it is no configuration.
ConfigOutcome TakeConfiguration(std::string_view path, TextEncoding encoding) {
    const Str255 name(path);
    if (path.size() > Str255::kMaxLength) EndRunOnFileError(console, name, OverlongNameReason());
    const OpenedText opened = OpenTextFile(name, O_NONBLOCK);
    EndRunOnFileFault(console, opened.fault);
    const ConfigOutcome read = ReadConfig(opened.fd, kBorderStyleCount, encoding);
    switch (read.problem) {
    case ConfigProblem::None: break;
    case ConfigProblem::Unusable: EndRunOnFileError(console, name, FileCheckReason(read.file));
    case ConfigProblem::BadLine:
        ShowConfigError(console, name);
        EndRunWithMessage(console, kExitConfigError, BadConfigMessage(path, read));
    case ConfigProblem::ReadFailed: EndRunWithIoError(console, path, "read", read.error);
    case ConfigProblem::CloseFailed: EndRunWithIoError(console, path, "close", read.error);
    }
    return read;
}

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const std::vector<std::string>& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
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
        if (!png.built || !png.loadError.empty()) return ShowNoPngSupport(png);
    }
    // --check draws nothing, whatever else the command line says.
    const bool attended = !given.batch && !given.check;
    if (!attended) console.sleep = [](int) {};
    TakeConsoleEndings(console);
    StartConsole(console, attended ? HostUse::Attended : HostUse::Unattended);
    CheckOwnExecutable(console);
    const TextEncoding encoding = given.cp437 ? TextEncoding::Cp437 : TextEncoding::Detect;
    if (given.view) ViewFiles(console, given.operands);
    const std::string_view configName = given.config.value_or(kConfigFileName);
    if (given.check) CheckFiles(console, given.operands, configName, encoding);
    SetCursorVisible(console, false);
    const ConfigOutcome read = TakeConfiguration(configName, encoding);
    config = read.config;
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
    job.configName = configName;
    if (given.dateFormat) job.dateForm = *DateFormNamed(*given.dateFormat);
    job.encoding = encoding;
    job.sauce = given.sauce;
    job.html = given.html;
    job.png = given.png;
    job.wrap = given.wrap;
    const ConsoleDevice preview = [](std::string_view bytes) { WriteConsoleDevice(console, bytes); };
    const TextNotes notes = RunBulletin(console, config, style, job, attended ? preview : ConsoleDevice());
    if (attended) ShowFinishScreen(console, job.baseName);
    SetCursorVisible(console, true);
    // After a successful run, what the SysOp may not have meant: the command
    // line's, the configuration's and the text's notes.
    if (given.quiet) EndRun(console, kExitNormal);
    EndRunWithMessages(
        console, kExitNormal,
        Joined({ArgumentNotes(given.operands), ConfigNotes(configName, read), NoteTexts(job.inputPath, notes)}));
}
