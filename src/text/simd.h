// The switch of the SSE2 paths. The text layer exports it beside text.h, so
// that the console, the web page and the self-check's stamp (which link the
// text layer) take the same switch.
#pragma once

// The SSE2 paths are built where the processor has SSE2, unless the build
// is PLACARDSMITH_PORTABLE (the CMake option): that builds the portable
// paths in their place, as a processor without SSE2 builds them, so that
// their tests run here too. Code tests it with #if PLACARDSMITH_SSE2; the
// build warns of a name that #if does not know (-Wundef), so that a file
// that forgets this header does not quietly build the portable paths.
#if defined(__SSE2__) && !defined(PLACARDSMITH_PORTABLE)
#define PLACARDSMITH_SSE2 1
#include <emmintrin.h>
#else
#define PLACARDSMITH_SSE2 0
#endif

// The same switch as a value, for a test to check against the build's option.
inline constexpr bool kSse2Paths = PLACARDSMITH_SSE2 == 1;
