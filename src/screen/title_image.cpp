// The title artwork: a bullet in flight on a blue screen, the program's name
// and its caption on the bullet's dark body. Drawn as text so that it can be
// read and edited here; the page image is made from it once, on first use.
#include "screen_private.h"

namespace {

// Code page 437 glyphs in UTF-8, 80 to a row: the half and full blocks of the
// bullet and its streaks, double-line box letters, and the caption's box.
constexpr TitleArt kArt = {
    {{
        "                                                                                ",
        "                                                                                ",
        "                                                                                ",
        "                                                                                ",
        "                                                                                ",
        "                                                                                ",
        "                                                                                ",
        "    ▀▀  ▀▀▀▀▀▀▀  ███████████████████████████████████████████████████▄▄          ",
        "                 ███████████████████████████████████████████████████▄▄█▄        ",
        " ▄▄▄ ▄▄▄▄▄▄▄▄▄▄  ███████████████████████████████████████████████████▀▀█▄█▄      ",
        "                 ███████████████████████████████████████████████████▄▄█▀█▄█▄    ",
        "                 ██                                                 ▀▀█▄█▀█▄▄   ",
        "  ▀▀▀▀ ▀▀▀▀▀▀▀▀  ██    ╔═╗ ╦  ╔═╗ ╔═ ╔═╗ ╦═╗ ╦═╗ ╔═╗ ╔╦╗ ╦ ═╦═ ╦ ╦     ▀█▄█▀▄█  ",
        "                 ██    ╠═╝ ║  ╠═╣ ║  ╠═╣ ╠╦╝ ║ ║ ╚═╗ ║║║ ║  ║  ╠═╣       ▀▀▀▀▀█ ",
        "                 ██    ╩   ╚═ ╩ ╩ ╚═ ╩ ╩ ╩╚═ ╩═╝ ╚═╝ ╩ ╩ ╩  ╩  ╩ ╩ v1.1     ▄█  ",
        "                 ██       ╒═════════════════════════════╕                  ▄▀   ",
        " ▄▄ ▄▄▄▄ ▄▄▄▄▄▄  ██       │ANSI color, ANSI mono & ASCII│                ▄█▀    ",
        "                 ██       │ BULLETIN FORMATTING UTILITY │              ▄█▀      ",
        "                 ██       ╘═════════════════════════════╛           ▄▄█▀        ",
        "     ▄▄▄ ▄▄▄▄▄▄  ███████████████████████████████████████████████████▀▀          ",
        "                                                                                ",
        "                                                                                ",
        "                                                                                ",
        "                                                                                ",
        "                                                                                ",
    }},
    // One color letter per cell, see TitleColor.
    {{
        "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbw",
        "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbw",
        "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbw",
        "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbw",
        "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbw",
        "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbw",
        "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbw",
        "bbbbWWbbWWWWWWWbbdlllllllllllllllllllllllllllllllllllllllllllllllgggggbbbbbbbbbw",
        "bbbbbbbbbbbbbbbbbdlwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwWWWHHggbbbbbbbw",
        "bWWWbWWWWWWWWWWbbdlllllllllllllllllllllllllllllllllllllllllllllllgggHHWHggbbbbbw",
        "bbbbbbbbbbbbbbbbbdlddddddddddddddddddddddddddddddddddddddddddddddGGGDDgHWHggbbbw",
        "bbbbbbbbbbbbbbbbbdllllllllllllllllllllllllllllllllllllllllllllllllllddGDgHWHgbbw",
        "bbWWWWbWWWWWWWWbbdlllllRRRlRllRRRlRRlRRRlRRRlRRRlRRRlRRRlRlRRRlRlRllllldGDgHHgbw",
        "bbbbbbbbbbbbbbbbbddllllRRRlRllRRRlRllRRRlRRRlRlRlRRRlRRRlRllRllRRRlllllllddlwwgw",
        "bbbbbbbbbbbbbbbbbddllllrlllrrlrlrlrrlrlrlrrrlrrrlrrrlrlrlrllrllrlrlwwwwllllllgbw",
        "bbbbbbbbbbbbbbbbbddlllllllccccccccccccccccccccccccccccccclllllllllllllllllllgbbw",
        "bWWbWWWWbWWWWWWbbddlllllllcyyyywwwwwwCCyyyywwwwwRRRyyyyyclllllllllllllllllggbbbw",
        "bbbbbbbbbbbbbbbbbddlllllllcCwCCCCCCCCwCCCCCCCCCCwCCCCCCCclllllllllllllllggbbbbbw",
        "bbbbbbbbbbbbbbbbbddlllllllccccccccccccccccccccccccccccccclllllllllllllggbbbbbbbw",
        "bbbbbWWWbWWWWWWbbddllllllllllllllllllllllllllllllllllllllllllllllgggggbbbbbbbbbw",
        "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbw",
        "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbw",
        "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbw",
        "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbw",
        "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbw",
    }},
};

ScreenImage MakeTitleImage() {
    ScreenImage image{};
    for (std::size_t row = 0; row < kPageRows; ++row) {
        const std::vector<int> characters = Cp437Row(kArt.glyphs[row]);
        const std::string_view colors = kArt.colors[row];
        for (std::size_t column = 0; column < kPageColumns; ++column) {
            // A cell the drawing lacks shows as a grey "?"; the tests check that there is none.
            const int character = column < characters.size() ? characters[column] : -1;
            const int color = column < colors.size() ? TitleColor(colors[column]) : -1;
            const std::size_t at = ImageOffset(static_cast<int>(column) + 1, static_cast<int>(row) + 1);
            image[at] = static_cast<std::uint8_t>(character < 0 ? '?' : character);
            image[at + 1] = static_cast<std::uint8_t>(color < 0 ? 0x07 : color);
        }
    }
    return image;
}

}  // namespace

int TitleColor(char letter) {
    switch (letter) {
    case 'b': return 0x10;  // blue
    case 'W': return 0x1F;  // white on blue
    case 'g': return 0x17;  // light grey on blue
    case 'G': return 0x18;  // dark grey on blue
    case 'H': return 0x7F;  // white on light grey
    case 'D': return 0x78;  // dark grey on light grey
    case 'l': return 0x07;  // light grey on black
    case 'd': return 0x08;  // dark grey on black
    case 'w': return 0x0F;  // white on black
    case 'r': return 0x04;  // red
    case 'R': return 0x0C;  // light red
    case 'c': return 0x03;  // cyan
    case 'C': return 0x0B;  // light cyan
    case 'y': return 0x0E;  // yellow
    default: return -1;
    }
}

std::vector<int> Cp437Row(std::string_view utf8) {
    std::vector<int> characters;
    while (!utf8.empty()) {
        const Utf8Char next = NextUtf8(utf8);
        characters.push_back(next.codePoint < 0 ? -1 : Cp437FromUnicode(static_cast<char32_t>(next.codePoint)));
        utf8.remove_prefix(next.length);
    }
    return characters;
}

const TitleArt& TitleArtwork() { return kArt; }

const ScreenImage& TitleImage() {
    static const ScreenImage image = MakeTitleImage();
    return image;
}
