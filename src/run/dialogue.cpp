// The job set up through the full-screen dialogue of a run without arguments.
#include "run/run.h"
#include "screen/screen.h"

namespace {

constexpr ScreenAttribute kDialogueAttribute = 0x0F;

Str255 AskLine(Console& console, int row, const Str255& prompt) {
    MoveTo(console.page, 1, row);
    WriteText(console.page, CenterText(prompt).View());
    return ReadLine(console);
}

char AskQuestion(Console& console, int row, const Str255& question) {
    MoveTo(console.page, 1, row);
    WriteText(console.page, CenterText(question).View());
    return AskYesNo(console);
}

bool AnyOutputExists(const BulletinJob& job) {
    return FileExists(job.colorPath) || FileExists(job.monoPath) || FileExists(job.asciiPath);
}

}  // namespace

BulletinJob JobFromDialogue(Console& console, const BulletinConfig& config) {
    SetCursorVisible(console, true);
    console.page.attribute = kDialogueAttribute;
    ClearScreen(console.page);
    BulletinJob job;
    job.inputPath = AskLine(console, 10, "Please enter text file to convert : ");
    job.baseName = AskLine(console, 12, "Please enter the bulletin file to create : ");
    job.scrollStop = AskQuestion(console, 14, "Do you wish a scroll stop at the end? (Y/N)") == 'Y';
    DiscardWaitingKeys(console);
    if (AskQuestion(console, 18, "Is this correct? (Y/N)") == 'N') EndRun(console, 0);

    ClearScreen(console.page);
    SetOutputPaths(job, config);
    if (!FileExists(job.inputPath)) ShowFatalFileError(console, job.inputPath);
    if (AnyOutputExists(job)) {
        ClearScreen(console.page);
        WriteLine(console.page, CenterText("Destination bulletin already exists").View());
        WriteText(console.page, CenterText("Overwrite? (Y/N)").View());
        if (AskYesNo(console) == 'N') {
            ClearScreen(console.page);
            EndRun(console, 0);
        }
    }
    return job;
}
