// Writes the web page's style of the picture's glyphs, as a C++ source the
// build compiles into the page: the @font-face rule of the glyphs' web font
// (embedded as a data: URL), the rules that draw the frame's glyphs as cell
// geometry, and each drawn glyph's background, all made from the table of
// glyphs.
// Usage: placardsmith-web-style OUTPUT.cpp
#include <cstdio>
#include <fstream>
#include <string>

#include "web_private.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: placardsmith-web-style OUTPUT.cpp\n");
        return 2;
    }
    // Raw string literals: neither the rules nor base64 hold the delimiter.
    std::string source =
        "// Made by the build (placardsmith-web-style, tools/web_style.cpp) from src/web/vga_glyphs.cpp.\n"
        "#include \"web_private.h\"\n\n"
        "const std::string_view kVgaFontFaceRule = R\"style(" +
        VgaFontFace() + ")style\";\nconst std::string_view kDrawnGlyphStyle = R\"style(" + DrawnGlyphRules() +
        ")style\";\nconst std::array<std::string_view, kLastDrawnGlyph - kFirstDrawnGlyph + 1> "
        "kDrawnGlyphBackgrounds = {\n";
    for (int character = kFirstDrawnGlyph; character <= kLastDrawnGlyph; ++character)
        source += "    R\"style(" + DrawnGlyphBackground(static_cast<std::uint8_t>(character)) + ")style\",\n";
    source += "};\n";
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << source;
    out.close();
    if (!out) {
        std::fprintf(stderr, "placardsmith-web-style: %s: could not be written\n", argv[1]);
        return 1;
    }
    return 0;
}
