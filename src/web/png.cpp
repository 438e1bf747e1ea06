// The picture: libansilove's ANSI loader with the options the ansilove
// command takes for an .ANS file by default (80 columns, the 8x16 IBM VGA
// font of code page 437, 8-pixel cells, no iCE colours), drawn in memory so
// that the run writes the file itself.
#include <vector>

#include "web/web.h"

#ifdef PLACARDSMITH_HAS_ANSILOVE
#include <ansilove.h>
#endif

#ifdef PLACARDSMITH_HAS_ANSILOVE

bool HasPngSupport() { return true; }

PngOutcome PngPicture(std::string_view colorBytes) {
    ansilove_ctx context{};
    ansilove_options options{};
    if (ansilove_init(&context, &options) != 0) return {{}, ansilove_error(&context)};
    options.columns = kScreenColumns;
    options.font = ANSILOVE_FONT_CP437;
    options.bits = 8;
    options.icecolors = false;
    // The library is handed a copy: its loader takes a buffer it may own.
    std::vector<std::uint8_t> bytes(colorBytes.begin(), colorBytes.end());
    std::uint8_t* const ownBuffer = context.buffer;
    context.buffer = bytes.data();
    context.length = bytes.size();
    PngOutcome outcome;
    // A picture libpng refuses to write (one taller than its limit of
    // 1,000,000 pixels) comes back as no bytes, and no error.
    if (ansilove_ansi(&context, &options) != 0) outcome.error = ansilove_error(&context);
    else if (context.png.buffer != nullptr && context.png.length > 0)
        outcome.bytes.assign(reinterpret_cast<const char*>(context.png.buffer),
                             static_cast<std::size_t>(context.png.length));
    // The buffer as the library made it, so that its clean-up frees only its own.
    context.buffer = ownBuffer;
    context.length = 0;
    ansilove_clean(&context);
    return outcome;
}

#else

bool HasPngSupport() { return false; }

PngOutcome PngPicture(std::string_view) { return {{}, "libansilove is not in this build"}; }

#endif
