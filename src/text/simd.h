// The switch of the SSE2 paths, and the tests that the fast paths of the line
// reader, the console and the web page share: bytes eight a word, the marks
// of 64 bytes, eight screen cells at once. The text layer exports it beside
// text.h, so that the console, the web page and the self-check's stamp
// (which link the text layer) take the same switch and the same tests.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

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

// Eight bytes a word: each byte's lowest bit, and each byte's highest.
inline constexpr std::uint64_t kEachByte = 0x0101010101010101u;
inline constexpr std::uint64_t kHighBits = kEachByte * 0x80;

// The bytes of a word below n (at most 80h), each marked by its high bit
// (the classic test for a byte less than n): exact as a yes or no, and the
// lowest mark is exact too, as a borrow only marks bytes after a true one,
// so that in a little-endian word it is the first such byte.
constexpr std::uint64_t BytesBelow(std::uint64_t word, std::uint8_t n) {
    return (word - kEachByte * n) & ~word & kHighBits;
}

// Where the first marked byte of a little-endian word stands.
constexpr std::size_t FirstMarkedByte(std::uint64_t marks) {
    return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
}

// The bits of Bits (one a byte of sixteen) for each sixteen of the 64 bytes at
// window, one bit a byte: the bytes of a window found at once, so that taking
// one does not wait for finding the next.
template <unsigned (*Bits)(const char*)>
std::uint64_t WindowMarks(const char* window) {
    return Bits(window) | static_cast<std::uint64_t>(Bits(window + 16)) << 16 |
           static_cast<std::uint64_t>(Bits(window + 32)) << 32 | static_cast<std::uint64_t>(Bits(window + 48)) << 48;
}

#if PLACARDSMITH_SSE2
// Eight screen cells as eight 16-bit lanes: a cell's character in the low
// byte of its lane, its attribute in the high one (the console's Cell, as
// console.h checks that it is laid out).
inline __m128i EightCells(const void* cells) { return _mm_loadu_si128(static_cast<const __m128i*>(cells)); }

// The lanes of eight cells that are not printable ASCII (20h-7Eh) in the
// attribute, all ones: a lane less the first such cell, with its sign bit
// turned over, is at most 5Eh - 8000h exactly for those cells.
inline __m128i NotPrintableIn(__m128i cells, std::uint8_t attribute) {
    const auto first = static_cast<short>(attribute << 8 | 0x20);
    const __m128i signBit = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i most = _mm_set1_epi16(static_cast<short>(0x8000 | (0x7E - 0x20)));
    return _mm_cmpgt_epi16(_mm_xor_si128(_mm_sub_epi16(cells, _mm_set1_epi16(first)), signBit), most);
}

// The characters of eight cells put at out, eight bytes.
inline void PutCharactersOf(char* out, __m128i cells) {
    const __m128i characters = _mm_and_si128(cells, _mm_set1_epi16(0x00FF));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(characters, characters));
}
#endif
