// The run sequence: every phase once, in a fixed order, ended by an exit code.
#include "run/run.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "screen/screen.h"

namespace {

// The state of the run, for its whole life.
Console console;
BulletinConfig config;
BorderStyle style;
BulletinJob job;

constexpr std::string_view kVersionText = "Placardsmith v1.1\n";
constexpr std::string_view kUsageText =
    "Usage: placardsmith [TEXTFILE [Y]]\n"
    "\n"
    "Makes three bulletin files from TEXTFILE, framed and titled as BULLET.CFG\n"
    "in the current directory says: TEXTFILE plus the colour, the mono and the\n"
    "plain suffix. Y as the second argument appends the scroll-stop line.\n"
    "Without arguments the job is asked for on the screen.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

// The text of --help or --version when that is the only argument.
const std::string_view* InformationRequested(int argc, char** argv) {
    if (argc != 2) return nullptr;
    const std::string_view arg = argv[1];
    if (arg == "--help") return &kUsageText;
    if (arg == "--version") return &kVersionText;
    return nullptr;
}

int ShowInformation(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
        return 0;
    const int error = errno != 0 ? errno : EIO;
    std::fprintf(stderr, "placardsmith: standard output: write failed: error %d (%s)\n", error,
                 std::strerror(error));
    return error;
}

void JobFromCommandLine(int argc, char** argv) {
    job = JobFromArguments(Str255(argv[1]), Str255(argc > 2 ? argv[2] : ""), config);
    ClearScreen(console.page);
}

}  // namespace

void SetOutputPaths(BulletinJob& target, const BulletinConfig& values) {
    target.colorPath = target.baseName + values.colorSuffix;
    target.monoPath = target.baseName + values.monoSuffix;
    target.asciiPath = target.baseName + values.asciiSuffix;
}

BulletinJob JobFromArguments(const Str255& first, const Str255& second,
                             const BulletinConfig& values) {
    BulletinJob made;
    made.baseName = first;
    made.inputPath = first;
    made.scrollStop = second == Str255("y") || second == Str255("Y");
    SetOutputPaths(made, values);
    return made;
}

int RunProgram(int argc, char** argv) {
    if (const std::string_view* text = InformationRequested(argc, argv)) return ShowInformation(*text);
    // A file that outgrows the size limit is then a failed write like any other.
    std::signal(SIGXFSZ, SIG_IGN);
    StartConsole(console);
    CheckOwnExecutable(console);
    SetCursorVisible(console, false);
    config = ReadConfig(console);
    style = BuiltInStyle(config.borderStyle);
    ShowTitleScreen(console);
    WaitForDollar(console);
    if (argc > 1) JobFromCommandLine(argc, argv);
    else job = JobFromDialogue(console, config);
    ClearScreen(console.page);
    RunBulletin(console, config, style, job,
                [](std::string_view bytes) { WriteConsoleDevice(console, bytes); });
    ShowFinishScreen(console, job.baseName);
    SetCursorVisible(console, true);
    EndRun(console, 0);
}
