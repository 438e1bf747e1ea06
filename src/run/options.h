// The command line: its options and operands, and the usage text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The command line: options anywhere before "--", which ends them; every
// other argument is an operand, in order: the text file name and what follows
// it.
struct Arguments {
    bool help = false;
    bool version = false;
    bool batch = false;
    bool view = false;
    bool check = false;
    bool cp437 = false;
    bool quiet = false;
    bool sauce = false;
    bool html = false;
    bool png = false;
    bool wrap = false;
    std::optional<std::string_view> output;      // -o BASE: the bulletin files' base name
    std::optional<std::string_view> config;      // -c FILE: the configuration file
    std::optional<std::string_view> dateFormat;  // --date-format FORM: one of kDateFormNames
    std::vector<std::string_view> operands;      // TEXTFILE [Y] and any further ones
    std::string fault;                           // why the command line cannot be run; empty when it can
};
Arguments ParseArguments(int argc, char** argv);
// The text of --help, every option in it.
std::string UsageText();
