// The picture: libansilove's ANSI loader with the options the ansilove
// command takes for an .ANS file by default (80 columns, the 8x16 IBM VGA
// font of code page 437, 8-pixel cells, no iCE colours), drawn in memory so
// that the run writes the file itself.
//
// The library is loaded only for a run that asks for a picture: it brings
// libgd and every image format libgd knows (some fifty libraries), which
// would cost every other run its start-up time and memory.
#include <dlfcn.h>
#include <sys/resource.h>

#include <cerrno>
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
    bool outOfMemory = false;
};

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Whether the loader's reason is memory running out. It leaves errno alone,
// so its words tell: an allocation of its own that failed, or a file it
// could not map; the latter also on a file system that forbids running
// code, so taken for memory only where the address space is limited.
bool LoadFailedForMemory(std::string_view reason) {
    for (const std::string_view allocation : {"cannot allocate", "Cannot allocate", "out of memory", "cannot create"})
        if (reason.find(allocation) != std::string_view::npos) return true;
    rlimit space{};
    const bool limited = getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY;
    return limited && (reason.find("failed to map segment") != std::string_view::npos ||
                       reason.find("cannot map zero-fill pages") != std::string_view::npos);
}

Ansilove LoadAnsilove() {
    Ansilove loaded;
    void* const library = dlopen(std::string(kPngLibrary).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr ||
        !(Find(library, "ansilove_init", loaded.init) && Find(library, "ansilove_error", loaded.error) &&
          Find(library, "ansilove_ansi", loaded.ansi) && Find(library, "ansilove_clean", loaded.clean))) {
        const char* reason = dlerror();
        loaded.failure = reason != nullptr ? reason : "?";
        loaded.outOfMemory = LoadFailedForMemory(loaded.failure);
    }
    return loaded;
}

const Ansilove& Library() {
    static const Ansilove loaded = LoadAnsilove();
    return loaded;
}

}  // namespace

PngSupport PngSupportOfThisRun() { return {true, Library().failure, Library().outOfMemory}; }

PngOutcome PngPicture(std::string_view colorBytes) {
    const Ansilove& library = Library();
    if (!library.failure.empty()) return {{}, library.failure, library.outOfMemory};
    ansilove_ctx context{};
    ansilove_options options{};
    if (library.init(&context, &options) != 0)
        return {{}, library.error(&context), context.error == ANSILOVE_MEMORY_ERROR};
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
    // A picture that libgd had no memory to write comes back as no bytes,
    // and no error (so would one taller than libpng writes, 1,000,000
    // pixels, which the run never asks for). An allocation that failed
    // leaves ENOMEM in errno, and libgd's own errors say nothing more.
    errno = 0;
    if (library.ansi(&context, &options) != 0) outcome.error = library.error(&context);
    else if (context.png.buffer != nullptr && context.png.length > 0)
        outcome.bytes.assign(reinterpret_cast<const char*>(context.png.buffer),
                             static_cast<std::size_t>(context.png.length));
    outcome.outOfMemory = outcome.bytes.empty() && (context.error == ANSILOVE_MEMORY_ERROR || errno == ENOMEM);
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
