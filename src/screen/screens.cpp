// The title, "$" prompt, error, finish and self-check screens, and the small
// screen operations the dialogue shares.
#include "screen/screen.h"
#include "screen_private.h"
#include "version.h"

namespace {

constexpr ScreenAttribute kErrorAttribute = 0x04;   // red on black
constexpr ScreenAttribute kPromptAttribute = 0x1F;  // bright white on blue
constexpr ScreenAttribute kNoticeAttribute = 0x0C;  // light red on black
constexpr int kMessagePauseMs = 5000;
constexpr int kTitlePauseMs = 5000;
constexpr int kBeepMs = 200;
// The rows the messages stand on, and the bottom row the cursor is left on.
constexpr int kMessageRow = 10;
constexpr int kBottomRow = kPageRows;
// The cursor's start and end lines as the video BIOS takes them; bit 5 of
// the start line hides the cursor.
constexpr int kCursorStartLine = 0x06;
constexpr int kCursorEndLine = 0x07;
constexpr int kHiddenCursorStartLine = 0x20;

}  // namespace

// The column is a byte, so a text of 80 characters or more gives one off the
// page and stays at column 1.
void WriteCenteredRow(Console& console, int row, const Str255& s) {
    const auto column = static_cast<std::uint8_t>(kCenterColumn - static_cast<int>(s.Length()) / 2);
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
    if (on) SetCursorShape(console, kCursorStartLine, kCursorEndLine);
    else SetCursorShape(console, kHiddenCursorStartLine, 0x00);
}

char AskYesNo(Console& console) {
    console.awaited = AwaitedKey::YesOrNo;
    for (;;) {
        const char key = UpperCase(static_cast<char>(ReadKey(console)));
        if (key == 'Y' || key == 'N') return key;
    }
}

void ShowFatalFileError(Console& console, const Str255& name) {
    ClearScreen(console.page);
    console.page.attribute = kErrorAttribute;
    WriteCenteredRow(console, kMessageRow, "Trouble with " + name);
    WriteCenteredRow(console, kMessageRow + 1, "Terminating Program");
    Beep(console);
    Delay(console, kMessagePauseMs);
    SetCursorVisible(console, true);
}

void ShowConfigError(Console& console, const Str255& configName) {
    ClearScreen(console.page);
    MoveTo(console.page, 1, kMessageRow);
    WriteLine(console.page, CenterText(configName + " Error").View());
    // "compleated" is the DOS program's own spelling, kept as SysOps knew it.
    WriteLine(console.page, CenterText("Please make sure it is compleated properly").View());
    MoveTo(console.page, 1, kBottomRow);
    SetCursorVisible(console, true);
}

void ShowTitleScreen(Console& console) {
    CopyImage(console.page, TitleImage());
    Delay(console, kTitlePauseMs);
}

void WaitForDollar(Console& console) {
    // Deliberate: keys pressed while the title was on show must not count.
    // They are thrown away before the prompt shows, so that a "$" pressed
    // as soon as it shows always counts.
    DiscardWaitingKeys(console);
    console.page.attribute = kPromptAttribute;
    MoveTo(console.page, 1, kBottomRow);
    WriteText(console.page, CenterText("\"$\" to continue").View());
    Present(console);
    console.awaited = AwaitedKey::Dollar;
    while (ReadKey(console) != '$') {}
}

void ShowFinishScreen(Console& console, const Str255& baseName) {
    ClearScreen(console.page);
    MoveTo(console.page, 1, kMessageRow);
    WriteLine(console.page, CenterText(baseName + " Files made!").View());
    WriteLine(console.page, CenterText("Thank you for using").View());
    WriteLine(console.page, CenterText(Str255(kProgramTitle)).View());
    MoveTo(console.page, 1, kBottomRow);
}

void ShowAlteredNotice(Console& console, bool removed) {
    console.page.attribute = kNoticeAttribute;
    ClearScreen(console.page);
    WriteCenteredRow(console, kMessageRow,
                     Str255("This copy of ") + kProgramName + " has been found altered or infected");
    if (removed) {
        WriteCenteredRow(console, kMessageRow + 1, "and has been removed.");
        WriteCenteredRow(console, kMessageRow + 3, "Please install a clean copy.");
    } else {
        WriteCenteredRow(console, kMessageRow + 1, "and could NOT be removed.");
        WriteCenteredRow(console, kMessageRow + 3, "Do not run it again: delete it and install a clean copy.");
    }
    MoveTo(console.page, 1, kBottomRow);
    SetCursorVisible(console, true);
    Beep(console);
    Delay(console, kMessagePauseMs);
}
