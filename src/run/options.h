// The command line: its options and operands, and the usage text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The command line: the options before the text file name ("--" ends them),
// then the text file name and what follows it.
struct Arguments {
    bool help = false;
    bool version = false;
    bool batch = false;
    bool view = false;
    bool cp437 = false;
    bool sauce = false;
    bool html = false;
    bool png = false;
    std::vector<std::string_view> operands;  // TEXTFILE [Y] and any further ones
    std::string fault;                       // why the command line cannot be run; empty when it can
};
Arguments ParseArguments(int argc, char** argv);
// The text of --help, every option in it.
std::string UsageText();
