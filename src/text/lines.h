// The line reader's own parts, shared by its rule (lines.cpp) and its fast
// paths (lines_fast.cpp): the reader's state, the line being built, where a
// line stops and how its end is taken, the rule's converter and tab
// expansion, and the fast paths the rule's converter takes its runs and
// characters with.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "text/text.h"

// Room past a converted line's 255 characters, for the bytes moved whole
// past where it ends.
inline constexpr std::size_t kConvertedSlack = 64;

// A UTF-8 line converted ahead of its reading: its characters, where the
// line after it starts in the reader's buffer, its characters without a
// form and whether characters past its 255th were skipped.
struct LineAhead {
    const char* text;
    std::size_t length;
    std::size_t next;
    int unknown;
    bool cut;
};
inline constexpr std::size_t kLinesAhead = 64;
inline constexpr std::size_t kLineRoom = Str255::kMaxLength + kConvertedSlack;  // a converted line's

// What TextReader's users do not read: the bytes read and the place in
// them, the rules and what the first bytes and line end decided, and the
// lines converted for NextTextLineView.
struct ReaderState {
    int fd = -1;                     // -1 for a text held in memory
    std::unique_ptr<char[]> memory;  // grown as needed, never zero-filled
    std::size_t capacity = 0;        // of memory
    char* buffer = nullptr;          // where the held bytes start in memory
    std::size_t size = 0;            // of the bytes held
    std::size_t pos = 0;
    bool physicalEnd = false;
    ReadRules rules;
    bool started = false;        // the encoding is decided
    bool tabsToExpand = false;   // false only when tabs are not expanded or the buffer holds none
    bool ctrlZInBuffer = false;  // false only when the buffer holds no Ctrl-Z
    LineEnds lineEnds = LineEnds::Undecided;
    // A line converted by NextTextLineView (a code page 437 line's tabs
    // expanded), which the view it returns then shows, or by NextTextLine.
    std::array<char, kLineRoom> converted;
    // Lines converted ahead by NextTextLineView (kLinesAhead of kLineRoom
    // each), handed out in turn from the reader's position on; NextTextLine
    // and a read of more bytes drop them.
    std::unique_ptr<char[]> aheadLines;
    std::array<LineAhead, kLinesAhead> ahead;
    const LineAhead* aheadNext = nullptr;  // the next to hand out, up to aheadEnd
    const LineAhead* aheadEnd = nullptr;
    // A reader read by pieces (NextTextPiece): whether a line is part read,
    // and how many of its characters were handed out, for its tab stops.
    bool midLine = false;
    std::size_t lineColumn = 0;
};

// A line being built in a plain array whose length the compiler keeps in a
// register: a UTF-8 line is made of many short pieces.
struct LineBuilder {
    char* out;
    std::size_t length;
    bool cut = false;  // characters did not fit: the line is cut at 255

    bool Full() const { return length == Str255::kMaxLength; }
    void Put(std::string_view text) {
        const std::size_t taken = std::min(text.size(), Str255::kMaxLength - length);
        cut |= taken < text.size();
        std::memcpy(out + length, text.data(), taken);
        length += taken;
    }
    // A character's form, at most four bytes, moved at once into the room
    // past the line's end.
    void PutShort(std::string_view form) {
        static_assert(kConvertedSlack >= 4, "a form is moved as four bytes, into the room past the line's 255");
        char bytes[4] = {};
        std::memcpy(bytes, form.data(), std::min<std::size_t>(form.size(), 4));
        std::memcpy(out + length, bytes, 4);
        cut |= form.size() > Str255::kMaxLength - length;
        length += std::min(form.size(), Str255::kMaxLength - length);
    }
};

// The offset of the first byte in text[0, limit), or limit when there is none.
inline std::size_t Find(std::string_view text, char byte, std::size_t limit) {
    const void* found = std::memchr(text.data(), byte, limit);
    return found == nullptr ? limit : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

// Where the line in text stops: its line end or a Ctrl-Z, whichever comes
// first; text's size when it holds neither. Separate memchr scans beat a search for
// any of the bytes, which tests every byte for each; each scan after the
// first ends where the one before found its byte, the file's usual line end
// being looked for first, and a Ctrl-Z only where the buffer may hold one.
inline std::size_t LineStop(std::string_view text, LineEnds ends, bool ctrlZ) {
    std::size_t end = Find(text, ends == LineEnds::Dos ? kReturn : kLineFeed, text.size());
    if (ends != LineEnds::Dos) end = Find(text, kReturn, end);
    return ctrlZ ? Find(text, kCtrlZ, end) : end;
}

// Whether a form is that of a character without one.
inline bool IsNoForm(std::string_view form) { return form == std::string_view(&kNoFormMark, 1); }

// Reads on after the unread bytes, which are moved to the front of the
// buffer; false when the file has ended or failed.
bool ReadMore(TextReader& reader);

// Makes at least one unread byte available unless the file has ended or failed.
inline bool Refill(TextReader& reader, const ReaderState& state) { return state.pos < state.size || ReadMore(reader); }

// What a read that could not go on gives: the error, or else the status of
// what was read so far.
inline ReadStatus Stopped(const TextReader& reader, ReadStatus otherwise) {
    return reader.error != 0 ? ReadStatus::Error : otherwise;
}

// The line end at the reader's position: the file's first one decides its
// kind; one LF after a CR belongs to it.
inline ReadStatus TakeLineEnd(TextReader& reader, ReaderState& state) {
    const char end = state.buffer[state.pos++];
    if (state.lineEnds == LineEnds::Undecided) state.lineEnds = end == kLineFeed ? LineEnds::Unix : LineEnds::Dos;
    if (end == kLineFeed) return ReadStatus::Line;
    if (!Refill(reader, state)) return Stopped(reader, ReadStatus::Line);
    if (state.buffer[state.pos] == kLineFeed) ++state.pos;
    return ReadStatus::Line;
}

// What the converter does where a character's form does not fit in the
// line's 255: Cut, a line, keeps what fits and takes the rest of the bytes
// unread; Stop, a piece of a line, stops before the character, which starts
// the next piece.
enum class PastTheRoom { Cut, Stop };

// UTF-8 bytes of a line, converted onto the line; returns how many were
// taken. A sequence cut by the bytes' end is left for the next read unless
// final says that no more bytes come; a byte that starts no well-formed
// sequence stays the code page 437 character it is. Once the line is full
// the rest is as kPast says.
template <PastTheRoom kPast>
std::size_t ConvertUtf8(TextReader& reader, LineBuilder& line, std::string_view bytes, std::size_t readable,
                        bool final);

// A code page 437 line's bytes with its tabs expanded onto the line.
void ExpandTabs(LineBuilder& line, std::string_view bytes);

// Where the line after a line's stop starts, its end taken as TakeLineEnd
// takes it: a CR and an LF after it, or one of them.
inline const char* LineAfter(const char* stop) { return stop + (stop[0] == kReturn && stop[1] == kLineFeed ? 2 : 1); }

// The stop of a line taken in the buffer's rest, the byte after it held
// too, as TakeLineEnd takes it: a Ctrl-Z left to end the text, or the line
// end (the file's first decides its kind) and one LF after a CR.
inline void TakeViewedLineEnd(ReaderState& state, std::string_view rest, std::size_t stop) {
    const char* const end = rest.data() + stop;
    if (*end == kCtrlZ) {
        state.pos += stop;
        return;
    }
    if (state.lineEnds == LineEnds::Undecided) state.lineEnds = *end == kLineFeed ? LineEnds::Unix : LineEnds::Dos;
    state.pos += static_cast<std::size_t>(LineAfter(end) - rest.data());
}

// A piece of a line by the rule (lines.cpp), for NextTextPiece: the line's
// characters from the reader's position on, up to its stop, the buffer's
// end, a tab of a code page 437 line, or 255 characters.
ReadStatus NextPieceByRule(TextReader& reader, std::string_view& piece);

// How many plain ASCII bytes (not a tab to expand) bytes starts with, put on
// the line, as many as fit; readable bytes may be read from bytes.data() on,
// which may pass its end (lines_fast.cpp).
std::size_t PlainRun(LineBuilder& line, std::string_view bytes, std::size_t readable, bool tabs);

// A two- or three-byte UTF-8 sequence at the front of bytes, the forms that
// letters, punctuation and box drawing take, decoded inline; anything else
// (four bytes, a malformed or cut sequence) goes to NextUtf8, the rule. It
// decodes for the rule's converter, which takes every UTF-8 line of a
// portable build and the rest of a line near its end, and for the fast
// paths' characters past the direct table (lines_fast.cpp). Gain: 2,369
// instructions a RARE line against 2,490, 0.97 the time; in the portable
// build 784 a UTF-8 line against 850, 0.95 the time.
inline Utf8Char NextUtf8Inline(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead >= 0xC2 && lead <= 0xDF && bytes.size() >= 2) {
        const auto second = static_cast<unsigned char>(bytes[1]);
        if ((second & 0xC0) == 0x80) return {((lead & 0x1F) << 6) | (second & 0x3F), 2};
    } else if (lead >= 0xE1 && lead <= 0xEC && bytes.size() >= 3) {
        const auto second = static_cast<unsigned char>(bytes[1]);
        const auto third = static_cast<unsigned char>(bytes[2]);
        if ((second & 0xC0) == 0x80 && (third & 0xC0) == 0x80)
            return {((lead & 0x0F) << 12) | ((second & 0x3F) << 6) | (third & 0x3F), 3};
    }
    return NextUtf8(bytes);
}
