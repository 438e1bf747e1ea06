// Viewing files as a BBS caller's terminal draws them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compose/compose.h"
#include "console/console.h"

// Shows each file as a caller's terminal draws it, then ends the run: 0, or
// 252 when a file could not be read (its reason on standard error, the other
// files shown all the same).
[[noreturn]] void ViewFiles(Console& console, const std::vector<std::string_view>& paths);

// A file's name as the page shows it: its control characters as "?"
// (PrintableName), its UTF-8 characters as their code page 437 forms, any
// other byte as the code page 437 character it is.
std::string PageFormOfName(std::string_view name);
// A SAUCE title or author as the page shows it: code page 437 characters,
// each its own glyph, the control bytes (below 20h, 7Fh) as "?".
std::string PageFormOfSauce(std::string_view field);
// The paged view's prompt for a file (end: the one after its last row): its
// name, its SAUCE title and author, and the keys.
ViewPrompt ViewPromptOf(std::string_view path, const SauceInfo& sauce, bool end);
