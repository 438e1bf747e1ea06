// Writes the web page's style of the picture's glyphs, as a C++ source the
// build compiles into the page: the @font-face rule of the glyphs' web font
// (embedded as a data: URL) and the rules that draw the frame's glyphs as
// cell geometry, both made from the table of glyphs.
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
    const std::string source =
        "// Made by the build (placardsmith-web-style, tools/web_style.cpp) from src/web/vga_glyphs.cpp.\n"
        "#include \"web_private.h\"\n\n"
        "const std::string_view kVgaFontFaceRule = R\"style(" +
        VgaFontFace() + ")style\";\nconst std::string_view kDrawnGlyphStyle = R\"style(" + DrawnGlyphRules() +
        ")style\";\n";
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << source;
    out.close();
    if (!out) {
        std::fprintf(stderr, "placardsmith-web-style: %s: could not be written\n", argv[1]);
        return 1;
    }
    return 0;
}
