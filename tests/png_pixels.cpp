// The tests' and tools' reader of PNG pictures (libpng), for what a browser
// and libansilove draw:
//   png-pixels differ SHOT PICTURE LEFT TOP SCALE
//     the pixels of SHOT, from LEFT, TOP on, that differ from PICTURE scaled
//     SCALE times (nearest neighbour): "DIFFERING TOTAL"
//   png-pixels gaps SHOT LEFT TOP RIGHT BOTTOM RRGGBB rows|columns
//     the rows (or columns) of the box LEFT..RIGHT-1 x TOP..BOTTOM-1 of SHOT
//     without a pixel of the colour: where a line drawn across the box is
//     broken
//   png-pixels glyphs CHART
//     the 8x16 glyphs of a chart of 16 by 16 cells, left to right and top to
//     bottom (a pixel that is not black is the glyph's), as the rows of
//     src/web/vga_glyphs.cpp
// A fault ends it with 2 and a reason on standard error.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // three bytes a pixel, row by row

    std::uint32_t At(int x, int y) const {
        const std::uint8_t* pixel = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3];
        return std::uint32_t{pixel[0]} << 16 | std::uint32_t{pixel[1]} << 8 | pixel[2];
    }
};

[[noreturn]] void Fail(const std::string& reason) {
    std::fprintf(stderr, "png-pixels: %s\n", reason.c_str());
    std::exit(2);
}

Picture Read(const char* path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path) == 0) Fail(std::string(path) + ": " + image.message);
    image.format = PNG_FORMAT_RGB;
    Picture picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) == 0)
        Fail(std::string(path) + ": " + image.message);
    return picture;
}

int Number(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 1000000) Fail(std::string("not a number: ") + text);
    return static_cast<int>(value);
}

int Differ(char** arguments) {
    const Picture shot = Read(arguments[0]);
    const Picture picture = Read(arguments[1]);
    const int left = Number(arguments[2]);
    const int top = Number(arguments[3]);
    const int scale = Number(arguments[4]);
    if (scale < 1 || left + picture.width * scale > shot.width || top + picture.height * scale > shot.height)
        Fail("the scaled picture does not fit in the shot at " + std::to_string(left) + "," + std::to_string(top));
    long differing = 0;
    for (int y = 0; y < picture.height * scale; ++y)
        for (int x = 0; x < picture.width * scale; ++x)
            differing += shot.At(left + x, top + y) != picture.At(x / scale, y / scale);
    std::printf("%ld %ld\n", differing, static_cast<long>(picture.width) * picture.height * scale * scale);
    return 0;
}

int Gaps(char** arguments) {
    const Picture shot = Read(arguments[0]);
    const int left = Number(arguments[1]);
    const int top = Number(arguments[2]);
    const int right = Number(arguments[3]);
    const int bottom = Number(arguments[4]);
    const std::uint32_t color = static_cast<std::uint32_t>(std::stoul(arguments[5], nullptr, 16));
    const std::string_view lines = arguments[6];
    if (left >= right || top >= bottom || right > shot.width || bottom > shot.height ||
        (lines != "rows" && lines != "columns"))
        Fail("no such box, or neither rows nor columns");
    const bool rows = lines == "rows";
    int gaps = 0;
    for (int line = rows ? top : left; line < (rows ? bottom : right); ++line) {
        bool drawn = false;
        for (int along = rows ? left : top; along < (rows ? right : bottom) && !drawn; ++along)
            drawn = (rows ? shot.At(along, line) : shot.At(line, along)) == color;
        gaps += !drawn;
    }
    std::printf("%d\n", gaps);
    return 0;
}

int Glyphs(char** arguments) {
    const Picture chart = Read(arguments[0]);
    if (chart.width != 16 * 8 || chart.height != 16 * 16) Fail("a chart is 16 by 16 cells of 8x16 pixels");
    for (int glyph = 0; glyph < 256; ++glyph) {
        std::string row = "    {";
        for (int y = 0; y < 16; ++y) {
            unsigned bits = 0;
            for (int x = 0; x < 8; ++x)
                if (chart.At(glyph % 16 * 8 + x, glyph / 16 * 16 + y) != 0) bits |= 0x80u >> x;
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", bits);
            if (y > 0) row += ", ";
            row += hex;
        }
        std::printf("%s},  // %02X\n", row.c_str(), glyph);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "differ" && argc == 7) return Differ(argv + 2);
    if (command == "gaps" && argc == 9) return Gaps(argv + 2);
    if (command == "glyphs" && argc == 3) return Glyphs(argv + 2);
    Fail(
        "usage: png-pixels differ SHOT PICTURE LEFT TOP SCALE | gaps SHOT LEFT TOP RIGHT BOTTOM RRGGBB rows|columns | "
        "glyphs CHART");
}
