// The picture: libansilove's ANSI loader with the options the ansilove
// command takes for an .ANS file by default (80 columns, the 8x16 IBM VGA
// font of code page 437, 8-pixel cells, no iCE colours), drawn in memory so
// that the run writes the file itself.
//
// The library is loaded only for a run that asks for a picture: it brings
// libgd and every image format libgd knows (some fifty libraries), which
// would cost every other run its start-up time and memory.
#include <dlfcn.h>

#include <vector>

#include "web/web.h"

#ifdef PLACARDSMITH_HAS_ANSILOVE
#include <ansilove.h>
#endif

#ifdef PLACARDSMITH_HAS_ANSILOVE

namespace {

// The library's functions, found once.
struct Ansilove {
    decltype(&ansilove_init) init = nullptr;
    decltype(&ansilove_error) error = nullptr;
    decltype(&ansilove_ansi) ansi = nullptr;
    decltype(&ansilove_clean) clean = nullptr;
    std::string failure;  // the loader's reason when it could not be loaded; empty when it was
};

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

Ansilove LoadAnsilove() {
    Ansilove loaded;
    void* const library = dlopen(std::string(kPngLibrary).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr ||
        !(Find(library, "ansilove_init", loaded.init) && Find(library, "ansilove_error", loaded.error) &&
          Find(library, "ansilove_ansi", loaded.ansi) && Find(library, "ansilove_clean", loaded.clean))) {
        const char* reason = dlerror();
        loaded.failure = reason != nullptr ? reason : "?";
    }
    return loaded;
}

const Ansilove& Library() {
    static const Ansilove loaded = LoadAnsilove();
    return loaded;
}

}  // namespace

PngSupport PngSupportOfThisRun() { return {true, Library().failure}; }

PngOutcome PngPicture(std::string_view colorBytes) {
    const Ansilove& library = Library();
    if (!library.failure.empty()) return {{}, library.failure};
    ansilove_ctx context{};
    ansilove_options options{};
    if (library.init(&context, &options) != 0) return {{}, library.error(&context)};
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
    if (library.ansi(&context, &options) != 0) outcome.error = library.error(&context);
    else if (context.png.buffer != nullptr && context.png.length > 0)
        outcome.bytes.assign(reinterpret_cast<const char*>(context.png.buffer),
                             static_cast<std::size_t>(context.png.length));
    // The buffer as the library made it, so that its clean-up frees only its own.
    context.buffer = ownBuffer;
    context.length = 0;
    library.clean(&context);
    return outcome;
}

#else

PngSupport PngSupportOfThisRun() { return {}; }

PngOutcome PngPicture(std::string_view) { return {}; }

#endif
