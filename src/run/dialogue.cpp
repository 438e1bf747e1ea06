// The job set up through the full-screen dialogue of a run without arguments.
#include "endings.h"
#include "messages.h"
#include "run/run.h"
#include "screen/screen.h"

namespace {

constexpr ScreenAttribute kDialogueAttribute = 0x0F;
// The rows of the questions.
constexpr int kTextFileRow = 10;
constexpr int kBulletinRow = 12;
constexpr int kScrollStopRow = 14;
constexpr int kConfirmRow = 18;

Str255 AskLine(Console& console, int row, const Str255& prompt) {
    MoveTo(console.page, 1, row);
    WriteText(console.page, CenterText(prompt).View());
    console.awaited = AwaitedKey::TypedLine;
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
    job.inputPath = AskLine(console, kTextFileRow, "Please enter text file to convert : ");
    job.baseName = AskLine(console, kBulletinRow, "Please enter the bulletin file to create : ");
    // Keys typed ahead may answer this question, as they did on DOS ...
    job.scrollStop = AskQuestion(console, kScrollStopRow, "Do you wish a scroll stop at the end? (Y/N)") == 'Y';
    // ... but never the confirmation: deliberately, it waits for a key typed after it.
    DiscardWaitingKeys(console);
    if (AskQuestion(console, kConfirmRow, "Is this correct? (Y/N)") == 'N') EndRun(console, kExitNormal);

    ClearScreen(console.page);
    SetOutputPaths(job, config);
    if (const FileCheck input = CheckFile(job.inputPath, FileUse::Read); input.state != FileState::Usable)
        EndRunOnFileError(console, job.inputPath, FileCheckReason(input));
    if (AnyOutputExists(job)) {
        WriteLine(console.page, CenterText("Destination bulletin already exists").View());
        WriteText(console.page, CenterText("Overwrite? (Y/N)").View());
        if (AskYesNo(console) == 'N') {
            ClearScreen(console.page);
            EndRun(console, kExitNormal);
        }
    }
    return job;
}
