// The line reader's fast paths. Nearly every line of a text is read through
// NextTextLineView, and a line is mostly plain ASCII between a few
// characters to convert; the paths below take such lines in larger steps
// than the rule (lines.cpp: NextTextLine, its pieces converted by
// ConvertUtf8) and must give, for the same bytes, the line, its count of
// characters without a form, its cut and the reader's position that the
// rule gives. What holds each to it, beside the dos_line fuzz target
// (fuzz/dos_line_fuzz.cpp), which reads every input in memory and from a
// descriptor in pieces, by views and by NextTextLine mixed line by line,
// against a model of the rules:
//   - NextTextLineView's view of a code page 437 line in the buffer (its
//     tabs expanded when it has any) and its hand-out of the UTF-8 lines
//     converted ahead: every reader test that reads its text both ways
//     (ReadBoth in tests/text_utf8_test.cpp: TextReaderRules.*), and
//     LineCut.* for the cuts;
//   - ConvertLinesAhead, up to kLinesAhead UTF-8 lines in one pass, the rest
//     of a line near the bytes' end or 255 characters by the rule
//     (TakeRestByRule): the same, and
//     TextReaderRules.CharactersWithoutAFormAreCountedForTheirLine for the
//     counts it notes;
//   - TakeUtf8Runs (SSE2): 64 bytes a window, then sixteen a block near the
//     bytes' end and 255 characters, and TakeUtf8Stop, the byte or
//     character that ended a run:
//     TextReaderRules.LongUtf8LinesOfEveryKindOfCharacter (every kind of
//     stop at every byte of a window, tabs whose blanks reach 255);
//   - the decoders beside NextUtf8, each for the characters it is quicker
//     for, all of which decode as NextUtf8 does: TakeUtf8Stop's two tests by
//     leading bytes (the accented letters, C3h, and the quotes, dashes and
//     ellipsis, E2h 80h, that a Linux editor's text is mostly made of),
//     DirectCharacterIn (the rest of the direct table's two- and three-byte
//     characters, box drawing among them, from one word), and
//     NextUtf8Inline (lines.h: the two- and three-byte sequences for the
//     rule's converter, which takes every line of a portable build, and for
//     the characters the direct table lacks): LongUtf8LinesOfEveryKindOfCharacter
//     and LinesOfFilesOfEveryKind's bytes of no sequence, and the fuzz
//     target's own decoding;
//   - PlainRun, the plain bytes of the rule's converter eight a word, then
//     one by one, its own last loop: the reader tests in both builds (in the
//     portable one it takes every UTF-8 line).
// NextTextPiece hands out the same lines by the same paths, but for a
// line they would cut, which the rule reads in pieces (NextPieceByRule): the
// reader tests read every text by pieces too (ReadBoth), TextPieces.* the
// long lines, and the dos_line target reads every input by pieces as well.
//
// With PLACARDSMITH_SSE2 off (the portable build, or a processor without
// SSE2) TakeUtf8Runs takes nothing: the lines converted ahead are each the
// rule's, eight bytes a word where the words are little-endian.
//
// What each gains, measured 2027-01-03 with the reader alone
// (bench/reader_alone.cpp: every line of a text through NextTextLineView, as
// the pipeline reads it): instructions a line by callgrind (100,000 lines
// less 10,000), with the path against without it, and the processor time
// with it over the time without (15 pairs run in turn, the median of their
// ratios).
// Texts of 100,000 lines: compare.sh's UTF-8 text (UTF-8) and its code page
// 437 form (CP437); the pipeline benchmark's Linux line, with box drawing
// (LINUX); lines of 25-49 of compare.sh's UTF-8 words, 217 characters on
// average (LONG); a line of a star, two CJK characters, an emoji and
// Cyrillic letters between words (RARE).
//   the code page 437 view         CP437 195 against 377      time 0.47
//   the lines converted ahead      UTF-8 784 against 859      time 0.76
//     their loop and hand-out,     UTF-8 232 against 262      time 0.97
//     against those before         (CP437 202 against 198: the view
//     (second round)               tests the encoding first)
//     (each by the rule, against NextTextLine for every line)
//   TakeUtf8Runs, in that pass     UTF-8 262 against 784      time 0.52
//   its windows of 64, against     UTF-8 262 against 228      time 0.84
//     its blocks of 16 alone       LINUX 427 against 410      time 0.75
//   its blocks of 16, against      LONG 953 against 1,026     time 0.98
//     the rule near the end        UTF-8 262 against 270
//   the C3h and E2h 80h tests      UTF-8 262 against 298      time 0.96
//   DirectCharacterIn              LINUX 427 against 514      time 0.91
//   NextUtf8Inline                 RARE 2,369 against 2,490   time 0.97
//     (portable build)             UTF-8 784 against 850      time 0.95
//   PlainRun's words (portable)    UTF-8 784 against 1,111    time 0.89
// The windows cost instructions and save time: finding a window's stops at
// once lets the next be found while the last is taken. A sixteen-byte block
// in PlainRun was folded into its words: with these paths it took only a
// line's rest, and gained 8 instructions of 945 on LONG, none on UTF-8, and
// no time.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "lines.h"
#include "text/simd.h"
#include "text/text.h"
#include "text_private.h"

namespace {

// How many bytes at the front of a word of eight are plain ASCII, not a tab
// to expand: the first byte with its high bit set, or equal to the tab (a
// zero byte of word ^ tabs), ends them. Little-endian.
std::size_t PlainBytesInWord(std::uint64_t word, bool tabs) {
    std::uint64_t special = word & kHighBits;
    if (tabs) special |= BytesBelow(word ^ (kEachByte * kTab), 1);
    return special == 0 ? sizeof word : FirstMarkedByte(special);
}

}  // namespace

// How many plain ASCII bytes (not a tab to expand) bytes starts with, put on
// the line, as many as fit. A text is mostly such runs between a few other
// characters, so they are looked at and copied eight at a time: readable
// bytes may be read from bytes.data() on, which may pass its end, and a word
// is written whole into the line's kConvertedSlack bytes of room past its 255.
// Gain, in the portable build: 784 instructions a UTF-8 line against 1,111, 0.89 the time.
std::size_t PlainRun(LineBuilder& line, std::string_view bytes, std::size_t readable, bool tabs) {
    static_assert(kConvertedSlack >= sizeof(std::uint64_t),
                  "a word of eight is written whole into the room past the line's 255");
    std::size_t done = 0;
    // The block's plain bytes that are the run's: up to the first other
    // byte, the bytes' end, or the line's room; true when that is all of them.
    const auto take = [&](std::size_t plain, std::size_t block) {
        const std::size_t taken = std::min({plain, bytes.size() - done, Str255::kMaxLength - line.length});
        line.length += taken;
        done += taken;
        return taken == block;
    };
    if constexpr (std::endian::native == std::endian::little) {
        for (std::uint64_t word = 0; done + sizeof word <= readable;) {
            std::memcpy(&word, bytes.data() + done, sizeof word);
            std::memcpy(line.out + line.length, &word, sizeof word);
            if (!take(PlainBytesInWord(word, tabs), sizeof word)) return done;
        }
    }
    while (done < bytes.size() && !line.Full()) {
        const char byte = bytes[done];
        if (static_cast<unsigned char>(byte) >= 0x80 || (tabs && byte == kTab)) break;
        line.out[line.length++] = byte;
        ++done;
    }
    return done;
}

namespace {

// The high bit of a direct entry read as a word that marks a form of none.
constexpr std::uint32_t kNoFormBit = std::uint32_t{static_cast<unsigned char>(kNoFormSign)} << 24;

// What the windows and blocks of TakeUtf8Runs look at in the reader's
// bytes: where they end, for where a window and a block may start, and how
// the stops are taken.
struct Utf8Scan {
    const char* textEnd;
    const char* windowsEnd;
    const char* blocksEnd;
    bool tabs;
    std::uint32_t lineStops;
};

constexpr std::size_t kWindow = 64;
// A block may start before blocksEnd: its sixteen bytes, and the word of
// four from the byte that ends it, are all in the text.
constexpr std::size_t kReadAhead = 16 + 3;

Utf8Scan Utf8ScanOf(const ReaderState& state) {
    const char* const textEnd = state.buffer + state.size;
    const std::size_t held = state.size - state.pos;
    return {textEnd, held < 2 * kWindow ? textEnd - held : textEnd - 2 * kWindow + 1,
            held < kReadAhead ? textEnd - held : textEnd - kReadAhead + 1, state.tabsToExpand,
            // The control bytes that stop a line, as bits: a DOS text's lone LF is a character.
            1u << kReturn | 1u << kCtrlZ | (state.lineEnds != LineEnds::Dos) << kLineFeed};
}

#if PLACARDSMITH_SSE2
// A character of the direct table at the low end of a word of four bytes:
// its entry's index and its length, or length 0, and whether its form may be
// longer than its bytes. Two-byte sequences and the three-byte ones that
// NextUtf8Inline takes, decoded as NextUtf8 decodes them, for the characters
// of the direct table besides the two blocks that TakeUtf8Stop knows first.
// Gain: 427 instructions a LINUX line (box drawing) against 514, 0.91 the time.
struct DirectCharacter {
    std::uint32_t index;
    std::size_t length;
    bool mayGrow;
};
[[gnu::always_inline]] inline DirectCharacter DirectCharacterIn(std::uint32_t word) {
    const std::uint32_t lead = word & 0xFF;
    if ((word & 0xC0E0) == 0x80C0 && lead >= 0xC2)
        return {((word & 0x1F) << 6 | (word >> 8 & 0x3F)) - 0x80, 2, true};  // "(C)" for U+00A9
    if ((word & 0xC0C0F0) == 0x8080E0 && lead >= 0xE1 && lead <= 0xEC) {
        const std::uint32_t codePoint = (word & 0x0F) << 12 | (word >> 8 & 0x3F) << 6 | (word >> 16 & 0x3F);
        if (codePoint < kDirectEnd) return {codePoint - 0x80, 3, false};
    }
    return {0, 0, false};
}

// A form of the direct table put at out, as FormOf and PutShort put it: its
// bytes moved as one word (the entry's size byte shifted out), into room of
// four bytes, the entry or-ed into seen; returns its size.
[[gnu::always_inline]] inline std::size_t PutDirectForm(char* out, const DirectForm& form, std::uint32_t& seen) {
    static_assert(sizeof(DirectForm) == 4 && offsetof(DirectForm, text) == 1,
                  "a direct entry is read as one word: its size byte, then its characters");
    static_assert(std::endian::native == std::endian::little,
                  "a direct entry's characters are its word shifted down a byte, as a little-endian word");
    std::uint32_t entry;
    std::memcpy(&entry, &form, sizeof entry);
    seen |= entry;
    const std::uint32_t text = entry >> 8;
    std::memcpy(out, &text, sizeof text);
    return form.size;
}

// What taking the byte or character that ended a run did: found the line's
// stop, or put its form, which may be longer than its bytes.
enum class StopTaken { LineStop, NoLonger, MayBeLonger };

// The byte or character at from that ended a run of plain bytes of a UTF-8
// line, taken onto to: a stop of the line (nothing taken), a tab (its blanks
// to the next stop from lineStart when tabs are expanded), another control
// byte (as it is), a character with its form (a direct entry or-ed into
// seen, kNoFormBit for a character without one), or bytes of no sequence. At
// most eight bytes are written from to on, the four from from on are read;
// the text ends at end.
[[gnu::always_inline]] inline StopTaken TakeUtf8Stop(const char*& from, const char* end, const char* lineStart,
                                                     char*& to, std::uint32_t& seen, bool tabs,
                                                     std::uint32_t lineStops) {
    std::uint32_t word;  // the byte and those after it, inside the text
    std::memcpy(&word, from, sizeof word);
    if ((word & 0x80) == 0) {  // a control byte
        const std::uint32_t byte = word & 0xFF;
        if ((lineStops >> byte & 1) != 0) return StopTaken::LineStop;
        ++from;
        if (byte == kTab && tabs) {
            const auto length = static_cast<std::size_t>(to - lineStart);
            std::memcpy(to, "        ", 8);
            to += kTabWidth - length % kTabWidth;
            return StopTaken::MayBeLonger;
        }
        *to++ = static_cast<char>(byte);  // the byte as it is
        return StopTaken::NoLonger;
    }
    // First the two blocks a Linux editor's text draws on most, each known by
    // its leading bytes alone, neither's forms longer than their bytes: the
    // accented letters (U+00C0-U+00FF, C3h and a continuation) and the
    // quotes, dashes and ellipsis (U+2000-U+203F, E2h 80h and a
    // continuation). A continuation byte c is 80h more than its six bits, so
    // the index of U+00C0 + (c & 3Fh) is c - 40h, that of U+2000 + (c & 3Fh)
    // c + 1F00h: a byte's offset from the table. Gain: 262 instructions a
    // UTF-8 line against 298, 0.96 the time.
    if ((word & 0xC0FF) == 0x80C3) {
        to += PutDirectForm(to, kDirectForms[(word >> 8 & 0xFF) - (0x80 - (0xC0 - 0x80))], seen);
        from += 2;
        return StopTaken::NoLonger;
    }
    if ((word & 0xC0FFFF) == 0x8080E2) {
        const DirectForm* const quotes = kDirectForms.data() + (0x2000 - 0x80 - 0x80);  // at the 80h continuation
        to += PutDirectForm(to, quotes[word >> 16 & 0xFF], seen);
        from += 3;
        return StopTaken::NoLonger;
    }
    if (const DirectCharacter direct = DirectCharacterIn(word); direct.length != 0) {
        to += PutDirectForm(to, kDirectForms[direct.index], seen);
        from += direct.length;
        return direct.mayGrow ? StopTaken::MayBeLonger : StopTaken::NoLonger;
    }
    // A rarer character, or bytes of no sequence: a line's stop is no byte of
    // a sequence, so the text past it changes nothing.
    const Utf8Char next = NextUtf8Inline(std::string_view(from, static_cast<std::size_t>(end - from)));
    const std::string_view form =
        next.codePoint < 0 ? std::string_view(from, 1) : Cp437Form(static_cast<char32_t>(next.codePoint));
    if (IsNoForm(form)) seen |= kNoFormBit;
    std::memcpy(to, form.data(), form.size());
    to += form.size();
    from += next.length;
    return StopTaken::MayBeLonger;
}

// The bytes that end a run of plain bytes among the sixteen at block, one bit
// each: those above 7Fh and the control bytes below 20h. As signed bytes they
// are those below 20h, and exactly they stay negative with 20h taken away
// (held at -128).
unsigned Utf8StopBits(const char* block) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_subs_epi8(bytes, _mm_set1_epi8(0x20))));
}

// The stops that a window of 64 bytes takes: those in its first bytes, so
// that a character from the last of them ends inside it.
constexpr std::size_t kStopsTaken = 60;

// Utf8StopBits of the first kStopsTaken of the 64 bytes at window: its last
// sixteen read from its 45th byte on, the bits of the bytes read twice or-ed
// over themselves, so that none past the 60th is marked.
std::uint64_t Utf8WindowMarks(const char* window) {
    static_assert(kStopsTaken <= 64 - 4, "a character from a window's last stop taken ends inside the window");
    constexpr std::size_t kLast = kStopsTaken - 16;
    return Utf8StopBits(window) | std::uint64_t{Utf8StopBits(window + 16)} << 16 |
           std::uint64_t{Utf8StopBits(window + 32)} << 32 | std::uint64_t{Utf8StopBits(window + kLast)} << kLast;
}

// The 16 bytes at from moved to to.
void Move16(char* to, const char* from) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
}

// The 32 bytes at from moved to to.
void Move32(char* to, const char* from) {
    Move16(to, from);
    Move16(to + 16, from + 16);
}

// The 64 bytes at from moved to to.
void Move64(char* to, const char* from) {
    Move32(to, from);
    Move32(to + 32, from + 32);
}

// The line that starts at from taken onto out as the rule takes it, its
// direct entries or-ed into seen: true with from at its stop and to at the
// end of its characters, false when the rule is to take it (its stop near
// the bytes' end, or the line near 255 characters). Sixty-four bytes are
// looked at together: the bytes that end runs of plain bytes (those above
// 7Fh and the control bytes below 20h: CR, LF, Ctrl-Z, a tab) found in all of
// them at once, then each run moved whole and the byte or character that
// ended it taken, so that finding the next stop does not wait for taking the
// last. Within 128 bytes of the bytes' end, or within 67 of 255 characters,
// sixteen bytes are looked at and moved at once; the line stays in its 255
// characters and in out's room. Gain: 262 instructions a UTF-8 line against
// 784 by the rule, 0.52 the time; the windows 0.84 the blocks' time (0.75 on
// LINUX) for 1.15 their instructions; the blocks 953 against 1,026 on LONG.
[[gnu::always_inline]] inline bool TakeUtf8Runs(const Utf8Scan& scan, const char*& from, char* const out, char*& to,
                                                std::uint32_t& seen) {
    static_assert(
        kTabWidth <= 8 && kConvertedSlack >= 16,
        "a tab's blanks are written as eight bytes, a block of sixteen whole into the room past the line's 255");
    to = out;
    // A window may start before windowsEnd: its 64 bytes, a run of 64 moved
    // from any byte of it, and the word of four from any stop taken in it
    // are all in the text. The stops in its first kStopsTaken bytes are
    // taken (Utf8WindowMarks), so that a character from the last of them ends
    // inside it. The line's length less the window's bytes taken stays at
    // most kExcess, at a window's start and after each stop whose form may be
    // longer than its bytes (a tab's blanks, "(C)"): a stop taken at the
    // window's last then leaves the line in its 255 characters, and a run
    // moved from the window's last byte ends in the line's room.
    constexpr std::size_t kLongestStop = 8;  // of what a stop puts: a tab's blanks
    constexpr std::size_t kExcess = Str255::kMaxLength - (kStopsTaken - 1) - kLongestStop;
    static_assert(kExcess + (kWindow - 1) + kWindow <= Str255::kMaxLength + kConvertedSlack,
                  "a run of 64 moved from a window's last byte ends in the line's room");
    while (from < scan.windowsEnd && to <= out + kExcess) {
        const char* const window = from;
        bool allTaken = true;  // every stop of the window: its last run is left to move
        // The marks from from on, from's the lowest: shifted to each stop
        // (at most 59 bytes on), then past what taking it took (one to four
        // bytes), so that no shift reaches 64.
        for (std::uint64_t marks = Utf8WindowMarks(window); marks != 0;) {
            // The run to the next stop moved: 32 bytes, and the window's rest when it is longer.
            const int run = std::countr_zero(marks);
            marks >>= run;
            Move32(to, from);
            if (run > 32) Move32(to + 32, from + 32);
            to += run;
            from += run;
            const char* const stop = from;
            const StopTaken taken = TakeUtf8Stop(from, scan.textEnd, out, to, seen, scan.tabs, scan.lineStops);
            if (taken == StopTaken::LineStop) return true;
            if (taken == StopTaken::MayBeLonger && to > out + kExcess + (from - window)) {
                allTaken = false;  // no room for a run: the blocks
                break;
            }
            marks >>= from - stop;
        }
        if (!allTaken) continue;
        const char* const end = std::max(from, window + kStopsTaken);
        Move64(to, from);
        to += end - from;
        from = end;
    }
    constexpr std::size_t kRoomForAStep = 16 + 8;  // a block, then a tab's blanks or a form
    while (from < scan.blocksEnd && to <= out + Str255::kMaxLength - kRoomForAStep) {
        const unsigned stops = Utf8StopBits(from);
        Move16(to, from);
        const int plain = std::countr_zero(stops | 0x10000);
        from += plain;
        to += plain;
        if (plain == 16) continue;
        if (TakeUtf8Stop(from, scan.textEnd, out, to, seen, scan.tabs, scan.lineStops) == StopTaken::LineStop)
            return true;
    }
    return false;
}

#else

// Without the vector loop, every line is the rule's.
bool TakeUtf8Runs(const Utf8Scan&, const char*&, char* const out, char*& to, std::uint32_t&) {
    to = out;
    return false;
}

#endif

// The characters of a converted line without a form: its "?"s that are not
// the text's own.
int UnknownIn(std::string_view converted, std::string_view bytes) {
    return static_cast<int>(std::count(converted.begin(), converted.end(), kNoFormMark) -
                            std::count(bytes.begin(), bytes.end(), kNoFormMark));
}

// The rest of a line from from on, taken as the rule takes it onto the
// line's length so far: where it stops, or nullptr when the stop or the byte
// after it is not among the bytes; its characters without a form counted in
// unknown.
const char* TakeRestByRule(TextReader& reader, const ReaderState& state, const Utf8Scan& scan, const char* from,
                           LineBuilder& line, int& unknown) {
    const std::string_view rest(from, static_cast<std::size_t>(scan.textEnd - from));
    const std::size_t stop = LineStop(rest, state.lineEnds, state.ctrlZInBuffer);
    if (stop + 1 >= rest.size()) return nullptr;
    const int counted = reader.unknownInLine;  // the line handed out last keeps its count
    ConvertUtf8<PastTheRoom::Cut>(reader, line, rest.substr(0, stop), rest.size(), true);
    unknown += reader.unknownInLine - counted;
    reader.unknownInLine = counted;
    return from + stop;
}

// What a line ahead that TakeUtf8Runs left to the rule came to: none (the
// lines ahead end before it), the last (a Ctrl-Z ends the text after it), or
// one with more after it, from next on.
struct RuleLine {
    enum { None, Last, More } outcome;
    const char* next;
};

// A line ahead from start that TakeUtf8Runs took onto out up to to (up to
// its stop when taken) and that is not the fast path's: its rest by the
// rule, its characters without a form, a Ctrl-Z; none at a Ctrl-Z that ends
// the text, which the rule reads. Out of the fast path's loop, so that the
// loop keeps its values in registers.
[[gnu::noinline]] RuleLine TakeLineByRule(TextReader& reader, const ReaderState& state, const Utf8Scan& scan,
                                          LineAhead& record, std::uint32_t seen, bool taken, const char* start,
                                          const char* stop, char* out, const char* to) {
    if (start == scan.textEnd || *start == kCtrlZ) return {RuleLine::None, nullptr};
    const std::string_view runs(out, static_cast<std::size_t>(to - out));
    int unknown = (seen & kNoFormBit) == 0 ? 0 : UnknownIn(runs, {start, stop});
    LineBuilder line{out, runs.size()};
    if (!taken && (stop = TakeRestByRule(reader, state, scan, stop, line, unknown)) == nullptr)
        return {RuleLine::None, nullptr};
    const bool last = *stop == kCtrlZ;  // the Ctrl-Z left to end the text
    const char* const next = last ? stop : LineAfter(stop);
    record = {out, line.length, static_cast<std::size_t>(next - state.buffer), unknown, line.cut};
    return {last ? RuleLine::Last : RuleLine::More, next};
}

// The UTF-8 lines from the reader's position on, up to kLinesAhead,
// converted ahead into the reader's lines ahead, each with where the next
// starts: TakeUtf8Runs takes a line, and the rule its rest when it is near
// the bytes' end or 255 characters. Stops before a line whose stop or the
// byte after it is not among the bytes, after one that a Ctrl-Z ends, and
// while the first line end is to decide the kind. Gain, with each line by the
// rule: 784 instructions a UTF-8 line against 859 by NextTextLine, 0.76 the time.
// Its loop with the rule's lines out of it and the marks shifted along the
// runs, with the hand-out before the position's test: UTF-8 232 against 262
// (reader-alone), 339 against 371 a body line (the pipeline), 0.97 the time.
[[gnu::noinline]] bool ConvertLinesAhead(TextReader& reader, ReaderState& state) {
    if (state.lineEnds == LineEnds::Undecided) return false;  // none ahead: called when all are handed out
    if (!state.aheadLines) state.aheadLines = std::make_unique_for_overwrite<char[]>(kLinesAhead * kLineRoom);
    const Utf8Scan scan = Utf8ScanOf(state);
    const char* const buffer = state.buffer;
    const char* next = buffer + state.pos;  // the next line's start
    char* out = state.aheadLines.get();
    LineAhead* const first = state.ahead.data();
    LineAhead* record = first;
    for (LineAhead* const end = record + kLinesAhead; record != end; ++record, out += kLineRoom) {
        const char* stop = next;
        char* to = out;
        std::uint32_t seen = 0;
        const bool taken = TakeUtf8Runs(scan, stop, out, to, seen);
        if (taken && (seen & kNoFormBit) == 0 && *stop != kCtrlZ) [[likely]] {
            next = LineAfter(stop);
            *record = {out, static_cast<std::size_t>(to - out), static_cast<std::size_t>(next - buffer), 0, false};
            continue;
        }
        // The line's start found again where the line before it ends, so
        // that the fast path need not keep it.
        const char* const start = buffer + (record == first ? state.pos : record[-1].next);
        const RuleLine line = TakeLineByRule(reader, state, scan, *record, seen, taken, start, stop, out, to);
        if (line.outcome == RuleLine::None) break;
        if (line.outcome == RuleLine::Last) {
            ++record;
            break;
        }
        next = line.next;
    }
    state.aheadNext = first;
    state.aheadEnd = record;
    return record != first;
}

}  // namespace

namespace {

// The UTF-8 line converted ahead that is next, handed out as its line's view
// with its count of characters without a form and its cut.
[[gnu::always_inline]] inline const LineAhead& HandOutAhead(TextReader& reader, ReaderState& state,
                                                            std::string_view& line) {
    const LineAhead& ahead = *state.aheadNext++;
    line = std::string_view(ahead.text, ahead.length);
    state.pos = ahead.next;
    reader.unknownInLine = ahead.unknown;
    reader.lineCut = ahead.cut;
    return ahead;
}

// Whether a line starts at the reader's position among the bytes held: not
// at their end, nor at a Ctrl-Z.
[[gnu::always_inline]] inline bool LineHeld(const ReaderState& state) {
    return state.pos < state.size && state.buffer[state.pos] != kCtrlZ;
}

}  // namespace

// Gain of the code page 437 view: 195 instructions a CP437 line against 377
// by NextTextLine, 0.47 the time.
ReadStatus NextTextLineView(TextReader& reader, Str255& scratch, std::string_view& line) {
    ReaderState& state = *reader.state;
    // A UTF-8 line converted ahead, or with the lines after it, or else by
    // the rule; a code page 437 line found, then with a tab to expand
    // expanded, any other line being the view. A line converted ahead starts
    // among the bytes held, at no Ctrl-Z, so it is handed out unlooked at.
    // Bytes are held only once the encoding is decided: a file's first read
    // is the decision's, a text in memory is decided when its reader is made.
    // The byte after a CR is to be looked at in the buffer too: reading more
    // would move the bytes the view shows.
    if (reader.utf8) {
        if (state.aheadNext != state.aheadEnd || (LineHeld(state) && ConvertLinesAhead(reader, state))) {
            HandOutAhead(reader, state, line);
            return ReadStatus::Line;
        }
    } else if (LineHeld(state)) {
        const std::string_view rest(state.buffer + state.pos, state.size - state.pos);
        reader.unknownInLine = 0;
        if (const std::size_t stop = LineStop(rest, state.lineEnds, state.ctrlZInBuffer); stop + 1 < rest.size()) {
            const std::string_view bytes(rest.data(), stop);
            if (state.tabsToExpand && std::memchr(bytes.data(), kTab, stop) != nullptr) {
                LineBuilder built{state.converted.data(), 0};
                ExpandTabs(built, bytes);
                line = std::string_view(built.out, built.length);
                reader.lineCut = built.cut;
            } else {
                line = std::string_view(bytes.data(), std::min(stop, Str255::kMaxLength));
                reader.lineCut = stop > Str255::kMaxLength;
            }
            TakeViewedLineEnd(state, rest, stop);
            return ReadStatus::Line;
        }
    }
    const ReadStatus status = NextTextLine(reader, scratch);
    line = scratch.View();
    return status;
}

// A line that fits in the buffer is one piece, taken as NextTextLineView
// takes it: a UTF-8 line converted ahead that was not cut, a code page 437
// line with no tab to expand as the view of any length; any other line and
// the rest of a line are the rule's pieces. A UTF-8 line past 255
// characters, converted ahead as far as its 255th, is read again from its
// start, and the lines after it stay converted.
ReadStatus NextTextPiece(TextReader& reader, std::string_view& piece) {
    ReaderState& state = *reader.state;
    if (!state.midLine && state.pos < state.size && state.buffer[state.pos] != kCtrlZ) {
        const std::string_view rest(state.buffer + state.pos, state.size - state.pos);
        reader.lineGoesOn = false;
        if (reader.utf8) {
            if (state.aheadNext != state.aheadEnd || ConvertLinesAhead(reader, state)) {
                const std::size_t start = state.pos;
                if (!HandOutAhead(reader, state, piece).cut) return ReadStatus::Line;
                state.pos = start;
            }
        } else if (const std::size_t stop = LineStop(rest, state.lineEnds, state.ctrlZInBuffer);
                   stop + 1 < rest.size() && !(state.tabsToExpand && std::memchr(rest.data(), kTab, stop) != nullptr)) {
            reader.unknownInLine = 0;
            piece = std::string_view(rest.data(), stop);
            TakeViewedLineEnd(state, rest, stop);
            return ReadStatus::Line;
        }
    }
    return NextPieceByRule(reader, piece);
}
