// The notes on the text that a successful run leaves on standard error.
#include <string>

#include "run/run.h"

namespace {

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

std::string LongLineNote(const NotedLines& lines) {
    const std::string verb = lines.count == 1 ? " line is longer than " : " lines are longer than ";
    const std::string push =
        lines.count == 1 ? " characters and pushes the frame out (" : " characters and push the frame out (";
    return std::to_string(lines.count) + verb + std::to_string(kBodyTextWidth) + push + LineList(lines) + ")";
}

}  // namespace

// An empty result means there is nothing to note; otherwise the unknown characters come before the
// long lines.
std::vector<std::string> NoteTexts(const Str255& textName, const TextNotes& notes) {
    const std::string name = PrintableName(textName.View()) + ": ";
    std::vector<std::string> texts;
    if (notes.unknownCharacters > 0) texts.push_back(name + UnknownNote(notes.unknownCharacters, notes.unknownLines));
    if (notes.longLines.count > 0) texts.push_back(name + LongLineNote(notes.longLines));
    return texts;
}
