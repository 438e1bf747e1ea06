// Run control: the run sequence, the job from the command line or the
// dialogue, the generation pipeline and the self-check of the executable.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "compose/compose.h"
#include "config/config.h"
#include "console/console.h"
#include "text/text.h"

struct BulletinJob {
    Str255 inputPath;
    Str255 baseName;
    bool scrollStop = false;
    Str255 colorPath;
    Str255 monoPath;
    Str255 asciiPath;
};

// baseName plus each rendition's suffix, joined as plain text.
void SetOutputPaths(BulletinJob& job, const BulletinConfig& config);
// The job of "placardsmith NAME [Y]" (argument 2 empty when absent).
BulletinJob JobFromArguments(const Str255& first, const Str255& second,
                             const BulletinConfig& config);

// The job asked for on the screen; may end the run (the user declines, or the
// text file is missing). Leaves the screen cleared.
BulletinJob JobFromDialogue(Console& console, const BulletinConfig& config);

// Where the colour rows of the live preview go (the console device).
using ConsoleDevice = std::function<void(std::string_view bytes)>;

// The generation pipeline: reads job.inputPath and writes the three bulletin
// files and the preview; ends the run itself on any error.
void RunBulletin(Console& console, const BulletinConfig& config, const BorderStyle& style,
                 const BulletinJob& job, const ConsoleDevice& consoleDevice);

// The self-check: whether the executable file at path carries a stamp that
// matches its contents.
bool ExecutableIsIntact(const std::string& path);
// Writes the stamp into the executable file at path, in place (stamping a
// stamped file again gives the same stamp); empty when it succeeded,
// otherwise what failed.
std::string StampExecutable(const std::string& path);
// Checks the running executable; on a mismatch erases it and shows the notice (exit 255).
void CheckOwnExecutable(Console& console);

// The whole run; returns the exit code of a normal end.
int RunProgram(int argc, char** argv);
