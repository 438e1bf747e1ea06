// The title artwork behind the title screen, shared by its files and tests.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "console/console.h"

// The title screen: the artwork below as a page image, made on first use.
const ScreenImage& TitleImage();

// The title artwork as drawn: per row, 80 glyphs in UTF-8 and 80 color letters.
struct TitleArt {
    std::array<std::string_view, kPageRows> glyphs;
    std::array<std::string_view, kPageRows> colors;
};
const TitleArt& TitleArtwork();
// The attribute a color letter of the artwork stands for; -1 for a letter not in its legend.
int TitleColor(char letter);
// The code page 437 characters of a row of UTF-8 glyphs, one per glyph; -1
// for a glyph code page 437 lacks or a malformed sequence.
std::vector<int> Cp437Row(std::string_view utf8);
