// Run control: the run sequence, the job from the command line or the
// dialogue, and the generation pipeline.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "compose/compose.h"
#include "config/config.h"
#include "console/console.h"
#include "text/text.h"

// The job. asciiPath is the plain bulletin's path (the DOS program's ASCII file).
struct BulletinJob {
    Str255 inputPath;
    Str255 baseName;
    bool scrollStop = false;
    Str255 colorPath;
    Str255 monoPath;
    Str255 asciiPath;
    // A name that does not fit in 255 characters, whole; empty when all fit.
    std::string overlongName;
};

// baseName plus each rendition's suffix, joined as plain text (a join that
// does not fit is noted in overlongName).
void SetOutputPaths(BulletinJob& job, const BulletinConfig& config);
// The job of "placardsmith NAME [Y]" (argument 2 empty when absent).
BulletinJob JobFromArguments(std::string_view first, const Str255& second,
                             const BulletinConfig& config);

// The job asked for on the screen; may end the run (the user declines, or the
// text file is missing).
BulletinJob JobFromDialogue(Console& console, const BulletinConfig& config);

// Where the colour rows of the live preview go (the console device); empty
// for a run without a preview.
using ConsoleDevice = std::function<void(std::string_view bytes)>;

// The generation pipeline: reads job.inputPath and writes the three bulletin
// files and the preview, then pauses on the preview and resets the console's
// colour (neither without a preview); ends the run itself on any error.
void RunBulletin(Console& console, const BulletinConfig& config, const BorderStyle& style,
                 const BulletinJob& job, const ConsoleDevice& consoleDevice);

// The whole run, from the options to the finish screen; returns the exit
// code of a run that ends before the console is taken (--help, --version, a
// command line that cannot be run).
int RunProgram(int argc, char** argv);
