// The scans of the walk through a file, sixteen bytes at a time where the
// processor can (PLACARDSMITH_SSE2, text/simd.h): for the
// bytes it stops at in text, nearly every byte of a display file being text
// it only counts (CheckScan.TheNotableBytesAreTheOnesTheRuleFindsByteByByte
// holds it to the plain rule), and for the colour sequences it has met
// (CheckWalk.KnownSequencesGiveTheFindingsOfTheDriverAlone). Gains, in
// --check of a 9.4 MB colour bulletin (callgrind): the sixteens 105 against
// 130 million instructions (0.81); the known sequences 105 against 420
// million (0.25).
#include <bit>
#include <cstring>

#include "check_private.h"
#include "text/simd.h"

std::size_t NextNotableBytewise(std::string_view bytes, std::size_t from, std::size_t limit) {
    std::size_t at = from;
    while (at < limit && !kNotable[static_cast<unsigned char>(bytes[at])]) ++at;
    return at;
}

#if PLACARDSMITH_SSE2
namespace {

// The notable bytes among the sixteen at bytes, one bit each: those up to
// 1Fh (equal to their minimum with 1Fh), DEL, "|" and "@".
unsigned NotableBits(const char* bytes) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(chunk, _mm_set1_epi8(0x1F)), chunk);
    const __m128i others = _mm_or_si128(
        _mm_cmpeq_epi8(chunk, _mm_set1_epi8(static_cast<char>(kDelete))),
        _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('|')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('@'))));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(controls, others)));
}

}  // namespace

std::size_t NextNotable(std::string_view bytes, std::size_t from, std::size_t limit) {
    std::size_t at = from;
    for (; at + 16 <= limit; at += 16)
        if (const unsigned bits = NotableBits(bytes.data() + at); bits != 0)
            return at + static_cast<std::size_t>(std::countr_zero(bits));
    return NextNotableBytewise(bytes, at, limit);
}
#else
std::size_t NextNotable(std::string_view bytes, std::size_t from, std::size_t limit) {
    return NextNotableBytewise(bytes, from, limit);
}
#endif

std::size_t KnownSequenceLength(const KnownSequences& known, const char* bytes) {
#if PLACARDSMITH_SSE2
    const __m128i leading = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    for (const KnownSequence& entry : known) {
        const __m128i sequence = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entry.bytes.data()));
        if ((static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(leading, sequence))) | entry.ignored) == 0xFFFF &&
            entry.length > 0)
            return entry.length;
    }
#else
    for (const KnownSequence& entry : known)
        if (entry.length > 0 && std::memcmp(bytes, entry.bytes.data(), entry.length) == 0) return entry.length;
#endif
    return 0;
}
