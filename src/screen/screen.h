// The screens and prompts: title, "$" prompt, error, finish and self-check
// screens, the centred message row, the Yes/No poll, the beep and the cursor.
#pragma once

#include <array>
#include <string_view>
#include <vector>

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

// The title screen: the artwork below as a page image, made on first use.
const ScreenImage& TitleImage();

// The title artwork as drawn: per row, 80 glyphs in UTF-8 and 80 colour letters.
struct TitleArt {
    std::array<std::string_view, kPageRows> glyphs;
    std::array<std::string_view, kPageRows> colours;
};
const TitleArt& TitleArtwork();
// The attribute a colour letter of the artwork stands for; -1 for a letter not in its legend.
int TitleColour(char letter);
// The code page 437 characters of a row of UTF-8 glyphs, one per glyph; -1
// for a glyph code page 437 lacks or a malformed sequence.
std::vector<int> Cp437Row(std::string_view utf8);
