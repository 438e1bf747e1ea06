// The title, "$" prompt, error, finish and self-check screens, and the small
// screen operations the dialogue shares.
#include "screen/screen.h"

namespace {

constexpr ScreenAttribute kErrorAttribute = 0x04;  // red on black
constexpr ScreenAttribute kPromptAttribute = 0x1F;  // bright white on blue
constexpr ScreenAttribute kNoticeAttribute = 0x0C;  // light red on black
constexpr int kMessagePauseMs = 5000;
constexpr int kTitlePauseMs = 5000;
constexpr int kBeepMs = 200;

}  // namespace

// Starts one column left of where CenterText would; the column is a byte, so
// a text of 80 characters or more gives one off the page and stays at column 1.
void WriteCenteredRow(Console& console, int row, const Str255& s) {
    const auto column = static_cast<std::uint8_t>(40 - static_cast<int>(s.Length()) / 2);
    MoveTo(console.page, 1, row);
    ClearToEndOfLine(console.page);
    MoveTo(console.page, column, row);
    WriteText(console.page, s.View());
    Present(console);
}

void Beep(Console& console) {
    SoundBell(console);
    Delay(console, kBeepMs);
}

void SetCursorVisible(Console& console, bool on) {
    if (on) SetCursorShape(console, 0x06, 0x07);
    else SetCursorShape(console, 0x20, 0x00);
}

char AskYesNo(Console& console) {
    for (;;) {
        const char key = UpperCase(static_cast<char>(ReadKey(console)));
        if (key == 'Y' || key == 'N') return key;
    }
}

void ShowFatalFileError(Console& console, const Str255& name) {
    ClearScreen(console.page);
    console.page.attribute = kErrorAttribute;
    WriteCenteredRow(console, 10, "Trouble with " + name);
    WriteCenteredRow(console, 11, "Terminating Program");
    Beep(console);
    Delay(console, kMessagePauseMs);
    SetCursorVisible(console, true);
    EndRun(console, kFileErrorExitCode);
}

void ShowConfigError(Console& console) {
    ClearScreen(console.page);
    MoveTo(console.page, 1, 10);
    WriteLine(console.page, CenterText("BULLET.CFG Error").View());
    WriteLine(console.page, CenterText("Please make sure it is compleated properly").View());
    MoveTo(console.page, 1, 25);
    SetCursorVisible(console, true);
    EndRun(console, kConfigErrorExitCode);
}

void ShowTitleScreen(Console& console) {
    CopyImage(console.page, TitleImage());
    Delay(console, kTitlePauseMs);
}

void WaitForDollar(Console& console) {
    console.page.attribute = kPromptAttribute;
    MoveTo(console.page, 1, 25);
    WriteText(console.page, CenterText("\"$\" to continue").View());
    Present(console);
    DiscardWaitingKeys(console);
    while (ReadKey(console) != '$') {
    }
}

void ShowFinishScreen(Console& console, const Str255& baseName) {
    ClearScreen(console.page);
    MoveTo(console.page, 1, 10);
    WriteLine(console.page, CenterText(baseName + " Files made!").View());
    WriteLine(console.page, CenterText("Thank you for using").View());
    WriteLine(console.page, CenterText("Placardsmith v1.1").View());
    MoveTo(console.page, 1, 25);
}

void ShowAlteredNotice(Console& console, bool removed) {
    console.page.attribute = kNoticeAttribute;
    ClearScreen(console.page);
    WriteCenteredRow(console, 10, "This copy of Placardsmith has been found altered or infected");
    if (removed) {
        WriteCenteredRow(console, 11, "and has been removed.");
        WriteCenteredRow(console, 13, "Please install a clean copy.");
    } else {
        WriteCenteredRow(console, 11, "and could NOT be removed.");
        WriteCenteredRow(console, 13, "Do not run it again: delete it and install a clean copy.");
    }
    MoveTo(console.page, 1, 25);
    SetCursorVisible(console, true);
    Beep(console);
    Delay(console, kMessagePauseMs);
    EndRun(console, kAlteredExitCode);
}
