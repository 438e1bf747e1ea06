// The screens and prompts: the title screen and its "$" prompt, the two error
// screens, the finish screen, the self-check's notice, and the small screen
// operations the dialogue shares. A screen shows and returns; the run ends
// itself afterwards with the exit code that belongs to it.
#pragma once

#include "console/console.h"
#include "text/text.h"

// Starts one column left of where CenterText would put the text, on a
// cleared row, as the DOS program did.
void WriteCenteredRow(Console& console, int row, const Str255& s);
void Beep(Console& console);
void SetCursorVisible(Console& console, bool on);
// Waits for "Y" or "N" (either case) and returns it in upper case.
char AskYesNo(Console& console);
// "Trouble with NAME / Terminating Program" in red, the beep and the pause;
// leaves the cursor visible. The run then ends with kExitFileError.
void ShowFatalFileError(Console& console, const Str255& name);
// The configuration error's two lines, the first naming the file
// ("BULLET.CFG Error"); the cursor visible on row 25. The run then ends with
// kExitConfigError.
void ShowConfigError(Console& console, const Str255& configName);
// The title image, then its pause.
void ShowTitleScreen(Console& console);
// The "$" prompt on row 25, then keys until a "$".
void WaitForDollar(Console& console);
void ShowFinishScreen(Console& console, const Str255& baseName);
// The self-check's notice; removed tells whether the executable could be
// erased. The run then ends with kExitAltered.
void ShowAlteredNotice(Console& console, bool removed);
