// The command line's options: each one an entry of the table, which both the
// parser and the usage text read.
#include <algorithm>

#include "options.h"

#include "messages.h"

namespace {

struct OptionEntry {
    char shortName;  // '\0' when it has none
    std::string_view longName;
    bool Arguments::*flag;
    std::string_view help;
};

constexpr OptionEntry kOptions[] = {
    {'b', "batch", &Arguments::batch, "make the bulletin unattended: no screens, pauses or keys"},
    {'\0', "cp437", &Arguments::cp437, "read TEXTFILE and BULLET.CFG as code page 437, never as UTF-8"},
    {'h', "help", &Arguments::help, "show this text"},
    {'\0', "html", &Arguments::html, "also the colour bulletin as a web page (the bulletin name + .html)"},
    {'\0', "png", &Arguments::png, "also the colour bulletin as a picture (the bulletin name + .png)"},
    {'\0', "sauce", &Arguments::sauce, "end each bulletin with a SAUCE record for BBS software"},
    {'\0', "view", &Arguments::view, "show each FILE as a BBS caller sees it"},
    {'V', "version", &Arguments::version, "show the version"},
};

const OptionEntry* FindOption(std::string_view argument) {
    for (const OptionEntry& option : kOptions) {
        const bool isLong =
            argument.size() > 2 && argument.substr(0, 2) == "--" && argument.substr(2) == option.longName;
        const bool isShort = option.shortName != '\0' && argument.size() == 2 && argument[1] == option.shortName;
        if (isLong || isShort) return &option;
    }
    return nullptr;
}

// "  -b, --batch" or "      --name": the option's names as the usage text lists them.
std::string NamesOf(const OptionEntry& option) {
    std::string names = "  ";
    names += option.shortName != '\0' ? std::string("-") + option.shortName + ", " : std::string("    ");
    return names + "--" + std::string(option.longName);
}

}  // namespace

Arguments ParseArguments(int argc, char** argv) {
    Arguments given;
    int index = 1;
    for (; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--") {
            ++index;
            break;
        }
        if (argument.empty() || argument.front() != '-') break;
        const OptionEntry* option = FindOption(argument);
        if (option == nullptr) {
            given.fault = UnknownOptionFault(argument);
            return given;
        }
        given.*option->flag = true;
    }
    for (; index < argc; ++index) given.operands.emplace_back(argv[index]);
    const bool informationOnly = given.help || given.version;
    if (given.view && given.operands.empty() && !informationOnly) given.fault = MissingOperandFault("--view", "a file");
    else if (given.batch && given.operands.empty() && !informationOnly)
        given.fault = MissingOperandFault("--batch", "a text file");
    else if (given.sauce && given.operands.empty() && !informationOnly)
        given.fault = MissingOperandFault("--sauce", "a text file");
    return given;
}

std::string UsageText() {
    std::string text =
        "Usage: placardsmith [OPTION]... [TEXTFILE [Y]]\n"
        "       placardsmith --view FILE...\n"
        "\n"
        "Makes three bulletin files from TEXTFILE, framed and titled as BULLET.CFG\n"
        "in the current directory says: TEXTFILE plus the colour, the mono and the\n"
        "plain suffix. Y as the second argument appends the scroll-stop line.\n"
        "Without TEXTFILE the job is asked for on the screen. TEXTFILE and\n"
        "BULLET.CFG may have DOS (CR LF) or Unix (LF) line ends and be code page\n"
        "437 or UTF-8; tabs in TEXTFILE become blanks to the next tab stop.\n"
        "\n"
        "Options come before TEXTFILE; -- ends them (placardsmith -- -NAME):\n";
    std::size_t width = 0;
    for (const OptionEntry& option : kOptions) width = std::max(width, NamesOf(option).size());
    for (const OptionEntry& option : kOptions) {
        const std::string names = NamesOf(option);
        text += names + std::string(width - names.size() + 2, ' ') + std::string(option.help) + "\n";
    }
    text +=
        "\n"
        "A batch run (placardsmith --batch TEXTFILE [Y]) reads no keys and draws\n"
        "nothing; a failure is one line on standard error and its exit code.\n"
        "--view pages each FILE on the terminal (any key: more; q or Esc: stop);\n"
        "without a terminal, or with --batch, it writes the rows as UTF-8 text\n"
        "with colour sequences.\n";
    return text;
}
