// The screens and prompts: title, "$" prompt, error, finish and self-check
// screens, the centred message row, the Yes/No poll, the beep and the cursor.
#pragma once

#include "console/console.h"
#include "text/text.h"

constexpr int kFileErrorExitCode = 252;
constexpr int kConfigErrorExitCode = 253;
constexpr int kAlteredExitCode = 255;

void WriteCenteredRow(Console& console, int row, const Str255& s);
void Beep(Console& console);
void SetCursorVisible(Console& console, bool on);
// Waits for "Y" or "N" (either case) and returns it in upper case.
char AskYesNo(Console& console);
[[noreturn]] void ShowFatalFileError(Console& console, const Str255& name);
[[noreturn]] void ShowConfigError(Console& console);
void ShowTitleScreen(Console& console);
void WaitForDollar(Console& console);
void ShowFinishScreen(Console& console, const Str255& baseName);
// The self-check's notice; removed tells whether the executable could be erased. Exit 255.
[[noreturn]] void ShowAlteredNotice(Console& console, bool removed);

const ScreenImage& TitleImage();
