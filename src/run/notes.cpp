// The notes on a successful run, in plain words: on the command line's
// arguments, on a configuration file that ends early, and on the text.
#include <string>
#include <vector>

#include "compose/compose.h"
#include "messages.h"
#include "run/run.h"

namespace {

// The arguments a note lists, at most.
constexpr std::size_t kShownArguments = 10;

// "line 4" or "lines 4, 9", the list cut short with "..." past the first few.
std::string LineList(const NotedLines& lines) {
    // The wording follows lines.count, the number of noted lines, while the loop lists
    // lines.first, which NoteLine in the pipeline stops filling once it holds kNotedLinesShown
    // numbers.
    std::string list = lines.count == 1 ? "line " : "lines ";
    for (std::size_t i = 0; i < lines.first.size(); ++i) {
        if (i > 0) list += ", ";
        list += std::to_string(lines.first[i]);
    }
    if (lines.count > static_cast<std::int64_t>(lines.first.size())) list += ", ...";
    return list;
}

std::string UnknownNote(std::int64_t characters, const NotedLines& lines) {
    const std::string verb = characters == 1 ? " character has no code page 437 form and was written as"
                                             : " characters have no code page 437 form and were written as";
    return std::to_string(characters) + verb + " \"?\" (" + LineList(lines) + ")";
}

// "N lines are longer than WIDTH characters and push the frame out (lines ...)".
std::string LongerLinesNote(const NotedLines& lines, std::size_t width, std::string_view one, std::string_view many) {
    const bool single = lines.count == 1;
    return std::to_string(lines.count) + (single ? " line is longer than " : " lines are longer than ") +
           std::to_string(width) + " characters and " + std::string(single ? one : many) + " (" + LineList(lines) + ")";
}

// What a second argument may be without a note: Y or y (the scroll-stop
// line), N, n or nothing (none).
bool IsScrollStopAnswer(std::string_view argument) {
    return argument.empty() || argument == "Y" || argument == "y" || argument == "N" || argument == "n";
}

// What a SysOp can do of lines longer than a row: flow them with --wrap,
// or, when they were flowed, know why these were not.
std::string WhatLongLinesAre(const NotedLines& lines, bool flowed) {
    const bool single = lines.count == 1;
    if (!flowed) return single ? "; --wrap flows it into the frame" : "; --wrap flows them into the frame";
    return single ? "; it starts with four blanks or a tab, which keep a line as it stands"
                  : "; they start with four blanks or a tab, which keep a line as it stands";
}

// "1 line is 76 characters long, so its row of the bulletin files (line 7)
// reaches column 80, ...": the rows that fill column 80 and what DOS-style
// terminals show after them.
std::string FullRowsNote(const NotedLines& lines) {
    NotedLines rows = lines;
    for (std::int64_t& row : rows.first) row += kHeaderRows;
    const bool single = lines.count == 1;
    return std::to_string(lines.count) + (single ? " line is " : " lines are ") + std::to_string(kFullRowTextWidth) +
           " characters long, so " + (single ? "its row" : "their rows") + " of the bulletin files (" + LineList(rows) +
           (single ? ") reaches" : ") reach") + " column 80, and DOS-style terminals show a blank row after " +
           (single ? "it" : "each") + " (" + LineList(lines) + ")";
}

std::string EscapesNote(const NotedLines& lines) {
    const bool single = lines.count == 1;
    return std::to_string(lines.count) + (single ? " line holds" : " lines hold") +
           " escape sequences, which the mono and plain files carry as they are, though a plain file is meant to "
           "have none (" +
           LineList(lines) + ")";
}

}  // namespace

std::vector<std::string> ArgumentNotes(const std::vector<std::string_view>& operands) {
    std::vector<std::string> notes;
    if (operands.size() > 1 && !IsScrollStopAnswer(operands[1]))
        notes.push_back("the second argument " + QuotedArgument(operands[1]) +
                        " is not Y, so no scroll-stop line was appended: Y or y appends it, N, n or nothing leaves "
                        "it out; a second text file needs a run of its own");
    if (operands.size() <= 2) return notes;
    const std::size_t ignored = operands.size() - 2;
    std::string list;
    for (std::size_t index = 2; index < operands.size() && index < 2 + kShownArguments; ++index)
        list += (index > 2 ? ", " : "") + QuotedArgument(operands[index]);
    if (ignored > kShownArguments) list += ", ...";
    notes.push_back(
        std::to_string(ignored) +
        (ignored == 1 ? " argument after the second was ignored (" : " arguments after the second were ignored (") +
        list + "): a run makes the bulletin of one text file, so run the program once for each");
    return notes;
}

std::vector<std::string> ConfigNotes(std::string_view configName, const ConfigOutcome& outcome) {
    if (outcome.problem != ConfigProblem::None || outcome.endsAfter < 0) return {};
    const int first = outcome.endsAfter + 1;
    const bool one = first == kConfigLines;
    std::string note = PrintableName(configName) + ": the file ends after line " + std::to_string(outcome.endsAfter) +
                       ", so " + (one ? "line " : "lines ") + std::to_string(first);
    if (!one) note += (first + 1 == kConfigLines ? " and " : " to ") + std::to_string(kConfigLines);
    for (int line = first; line <= kConfigLines; ++line)
        note += (line == first ? ", " : line == kConfigLines ? " and " : ", ") + std::string(ConfigLineHolds(line));
    return {note + (one ? ", is missing and was taken as empty; write it into the file, as an empty line if it is "
                          "meant to be empty"
                        : ", are missing and were taken as empty; write them into the file, as empty lines if they "
                          "are meant to be empty")};
}

std::vector<std::string> NoteTexts(const Str255& textName, const TextNotes& notes) {
    const std::string name = PrintableName(textName.View()) + ": ";
    std::vector<std::string> texts;
    if (notes.unknownCharacters > 0) texts.push_back(name + UnknownNote(notes.unknownCharacters, notes.unknownLines));
    if (notes.longLines.count > 0)
        texts.push_back(name +
                        LongerLinesNote(notes.longLines, kBodyTextWidth, "pushes the frame out", "push the frame out") +
                        WhatLongLinesAre(notes.longLines, notes.flowed));
    if (notes.cutLines.count > 0)
        texts.push_back(name + LongerLinesNote(notes.cutLines, Str255::kMaxLength, "was cut", "were cut") +
                        WhatLongLinesAre(notes.cutLines, notes.flowed));
    if (notes.fullRowLines.count > 0) texts.push_back(name + FullRowsNote(notes.fullRowLines));
    if (notes.escapeLines.count > 0) texts.push_back(name + EscapesNote(notes.escapeLines));
    return texts;
}
