// The command line's options: each one an entry of the table, which both the
// parser and the usage text read.
#include <algorithm>
#include <tuple>

#include "options.h"

#include "messages.h"

namespace {

// An option is a flag, or takes a value (-o BASE, -oBASE, --output BASE,
// --output=BASE).
struct OptionEntry {
    char shortName;  // '\0' when it has none
    std::string_view longName;
    bool Arguments::*flag;                              // nullptr for an option with a value
    std::optional<std::string_view> Arguments::*value;  // nullptr for a flag
    std::string_view valueName;                         // "BASE", as the usage text shows it
    std::string_view help;
    std::string_view valueMeans = {};  // "the base name of the bulletin files", as a fault names the value
};

constexpr OptionEntry kOptions[] = {
    {'b', "batch", &Arguments::batch, nullptr, {}, "make the bulletin unattended: no screens, no keys"},
    {'\0', "check", &Arguments::check, nullptr, {}, "list what BBS callers would see go wrong in each FILE"},
    {'c', "config", nullptr, &Arguments::config, "FILE", "read the configuration from FILE, not ./BULLET.CFG",
     "the name of the configuration file"},
    {'\0', "cp437", &Arguments::cp437, nullptr, {}, "take TEXTFILE and BULLET.CFG as code page 437 bytes"},
    {'\0', "date-format", nullptr, &Arguments::dateFormat, "FORM", "write the title row's date in FORM (see below)",
     "a date form"},
    {'h', "help", &Arguments::help, nullptr, {}, "show this text"},
    {'\0', "html", &Arguments::html, nullptr, {}, "also a web page of the colour bulletin (.html)"},
    {'o', "output", nullptr, &Arguments::output, "BASE", "make the bulletin files BASE plus each suffix",
     "the base name of the bulletin files"},
    {'\0', "png", &Arguments::png, nullptr, {}, "also a picture of the colour bulletin (.png)"},
    {'q', "quiet", &Arguments::quiet, nullptr, {}, "no notes on standard error after a success"},
    {'\0', "sauce", &Arguments::sauce, nullptr, {}, "end each bulletin with a SAUCE record"},
    {'\0', "view", &Arguments::view, nullptr, {}, "show each FILE as a BBS caller sees it"},
    {'V', "version", &Arguments::version, nullptr, {}, "show the version"},
    {'w', "wrap", &Arguments::wrap, nullptr, {}, "flow TEXTFILE's paragraphs into the frame"},
};

// An argument that names an option, and the value written into it (-oBASE,
// --output=BASE), if any.
struct OptionFound {
    const OptionEntry* option = nullptr;
    // Unset and empty differ: "--output=" attaches an empty value, while "-o" or "--output"
    // attaches none and makes ParseArguments take the next argument.
    std::optional<std::string_view> attached;
};

OptionFound FindOption(std::string_view argument) {
    for (const OptionEntry& option : kOptions) {
        const bool takesValue = option.value != nullptr;
        // Long names must match in full, so "--out" finds nothing. A lone "--" does not get this
        // far, since ParseArguments handles it first.
        if (argument.size() > 2 && argument.starts_with("--")) {
            const std::string_view name = argument.substr(2);
            if (name == option.longName) return {&option, {}};
            // The size test keeps the index below it in range. For "--output=x" the name is
            // "output=x", the character at 6 is "=", and the value starts at 7; "--outputs" fails
            // on its "s".
            if (takesValue && name.starts_with(option.longName) && name.size() > option.longName.size() &&
                name[option.longName.size()] == '=')
                return {&option, name.substr(option.longName.size() + 1)};
        } else if (option.shortName != '\0' && argument.size() >= 2 && argument[1] == option.shortName) {
            if (argument.size() == 2) return {&option, {}};
            // Only an option with a value may have more text after its letter. Flags cannot be
            // joined: "-bq" matches no entry and ends as an unknown option.
            if (takesValue) return {&option, argument.substr(2)};
        }
    }
    return {};
}

// "  -b, --batch", "  -o, --output=BASE" or "      --name": the option's names as the usage text lists them.
std::string NamesOf(const OptionEntry& option) {
    std::string names = "  ";
    // Both branches add four characters, so the long names line up whether or not there is a short
    // one.
    names += option.shortName != '\0' ? std::string("-") + option.shortName + ", " : std::string("    ");
    names += "--" + std::string(option.longName);
    if (option.value != nullptr) names += "=" + std::string(option.valueName);
    return names;
}

// What the options given together cannot do; empty when they can. The
// options of a bulletin's making without a text file go with the dialogue,
// but for those that need a text file.
std::string FaultOfCombination(const Arguments& given) {
    if (given.help || given.version) return {};
    if (given.dateFormat && !DateFormNamed(*given.dateFormat)) return UnknownDateFormFault(*given.dateFormat);
    if (given.view && given.check) return ExclusiveOptionsFault("--check", "--view");
    // --view and --check make no bulletin files; --check reads the
    // configuration's suffixes, --view nothing of it.
    for (const auto& [set, name, bulletinsOnly] :
         {std::tuple{given.output.has_value(), "--output", true},
          std::tuple{given.dateFormat.has_value(), "--date-format", true}, std::tuple{given.sauce, "--sauce", true},
          std::tuple{given.html, "--html", true}, std::tuple{given.png, "--png", true},
          std::tuple{given.wrap, "--wrap", true}, std::tuple{given.config.has_value(), "--config", false}}) {
        if (given.view && set)
            return NotWithModeFault(name, "--view",
                                    bulletinsOnly ? "makes no bulletin files" : "reads no configuration");
        if (given.check && set && bulletinsOnly) return NotWithModeFault(name, "--check", "makes no bulletin files");
    }
    if (given.view && given.operands.empty()) return MissingOperandFault("--view", "a file");
    if (given.check && given.operands.empty()) return MissingOperandFault("--check", "a file");
    for (const auto& [set, name] : {std::pair{given.batch, "--batch"}, std::pair{given.sauce, "--sauce"},
                                    std::pair{given.output.has_value(), "--output"}})
        if (set && given.operands.empty()) return MissingOperandFault(name, "a text file");
    return {};
}

}  // namespace

Arguments ParseArguments(int argc, char** argv) {
    Arguments given;
    bool optionsEnded = false;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || argument.empty() || argument.front() != '-') {
            given.operands.push_back(argument);
            continue;
        }
        const OptionFound found = FindOption(argument);
        if (found.option == nullptr) {
            given.fault = UnknownOptionFault(argument);
            return given;
        }
        const OptionEntry& option = *found.option;
        if (option.flag != nullptr) {
            given.*option.flag = true;
            continue;
        }
        std::optional<std::string_view> value = found.attached;
        if (!value && index + 1 < argc) value = argv[++index];
        // A configuration file's name cannot be empty; a base name can (the files are then the suffixes).
        if (!value || (option.value == &Arguments::config && value->empty())) {
            given.fault = MissingValueFault(argument.substr(0, argument.find('=')), option.valueMeans);
            return given;
        }
        given.*option.value = value;
    }
    given.fault = FaultOfCombination(given);
    return given;
}

std::string UsageText() {
    std::string text =
        "Usage: placardsmith [OPTION]... [TEXTFILE [Y]]\n"
        "       placardsmith --view FILE...\n"
        "       placardsmith --check FILE...\n"
        "\n"
        "Makes three bulletin files from TEXTFILE, framed and titled as BULLET.CFG\n"
        "in the current directory (or FILE, with -c) says: TEXTFILE (or BASE, with\n"
        "-o) plus the colour, the mono and the plain suffix. Y as the second\n"
        "argument appends the scroll-stop line. Without TEXTFILE the job is asked\n"
        "for on the screen (-b, -o and --sauce need TEXTFILE).\n"
        "TEXTFILE and BULLET.CFG may have DOS (CR LF) or Unix (LF) line ends and be\n"
        "code page 437 or UTF-8; tabs in TEXTFILE become blanks to the next tab stop.\n"
        "Each line of TEXTFILE is one row. With -w the lines up to a blank line are\n"
        "one paragraph, flowed into rows of 75 characters; a list item (-, *, +, 1.\n"
        "or 1)) hangs under its first word, and a line that starts with four blanks\n"
        "or a tab is kept as it stands.\n"
        "\n"
        "Options may stand anywhere; -- ends them (placardsmith -- -NAME):\n";
    std::size_t width = 0;
    for (const OptionEntry& option : kOptions) width = std::max(width, NamesOf(option).size());
    for (const OptionEntry& option : kOptions) {
        const std::string names = NamesOf(option);
        text += names + std::string(width - names.size() + 2, ' ') + std::string(option.help) + "\n";
    }
    text +=
        "\n"
        "FORM: " +
        DateFormList() +
        ".\n"
        "A batch run (placardsmith --batch TEXTFILE [Y]) reads no keys and draws\n"
        "nothing; a failure is one line on standard error and its exit code.\n"
        "--view pages each FILE on the terminal (any key: more; q or Esc: stop);\n"
        "without a terminal, or with --batch, it writes the rows as UTF-8 text\n"
        "with colour sequences.\n"
        "--check prints each finding as compilers do, as\n"
        "FILE:LINE:COLUMN: warning: MESSAGE [KIND] (or note:), for example\n"
        "placardsmith --check NEWS.ANS NEWS.ASC\n"
        "Its exit code is 0 for notes alone, 1 when a file has a warning.\n";
    return text;
}
