// The line reader of the text file and BULLET.CFG: its rule. The file is
// read into a buffer 64 KiB at a time (ReadMore), its encoding decided from
// its first bytes (DecideEncoding), and a line taken up to its stop
// (LineStop) piece by piece, its bytes as they are or its UTF-8 characters
// converted (ConvertUtf8), tabs expanded, 255 characters kept. NextTextLine
// is the rule that the fast paths (lines_fast.cpp: NextTextLineView and the
// UTF-8 lines converted ahead) must give the same lines, counts and cuts as.
// A text read by pieces (NextTextPiece, for --wrap) has its lines whole: the
// fast paths take a line that fits, and NextPieceByRule, the same rule
// without the cut, any other in pieces of what the buffer holds.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "lines.h"
#include "text/text.h"

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A read goes half a page into a page of memory. The kernel copies the
// file's pages, which start on page boundaries, and into a place near the
// start of a page each store of the copy waits on the loads just ahead of
// it, whose addresses match its own in their low twelve bits (4K aliasing):
// a run of a UTF-8 text took 1.09 the time when its reads went 16 bytes into
// a page, where memory that malloc maps on its own starts.
constexpr std::size_t kPage = 4096;
constexpr std::size_t kReadPlace = kPage / 2;

// The bytes the buffer holds.
std::string_view Held(const ReaderState& state) { return {state.buffer, state.size}; }

bool Holds(std::string_view bytes, char byte) { return std::memchr(bytes.data(), byte, bytes.size()) != nullptr; }

// The unread bytes moved so that the read after them starts kReadPlace
// into a page, in memory with room for them and a whole read; new memory is
// not zero-filled, since a read writes every byte that is then held.
void MakeRoomToRead(ReaderState& state) {
    const std::size_t kept = state.size - state.pos;
    const std::size_t room = kPage + kept + kReadChunk;  // the place is less than a page in
    std::size_t capacity = state.capacity;
    std::unique_ptr<char[]> grown;
    if (capacity < room) {
        capacity = std::max(room, 2 * capacity);
        grown = std::make_unique_for_overwrite<char[]>(capacity);
    }
    char* const memory = grown ? grown.get() : state.memory.get();
    const std::uintptr_t readAt = reinterpret_cast<std::uintptr_t>(memory) + kept;
    char* const held = memory + (kReadPlace + kPage - readAt % kPage) % kPage;
    if (kept > 0) std::memmove(held, state.buffer + state.pos, kept);
    if (grown) {
        state.memory = std::move(grown);
        state.capacity = capacity;
    }
    state.buffer = held;
    state.pos = 0;
    state.size = kept;
}

}  // namespace

// Reads on after the unread bytes, which are moved to just before where the
// read goes; false when the file has ended or failed.
bool ReadMore(TextReader& reader) {
    ReaderState& state = *reader.state;
    if (state.physicalEnd || reader.error != 0) return false;
    state.aheadEnd = state.aheadNext = nullptr;  // their places in the buffer move
    MakeRoomToRead(state);
    const std::size_t kept = state.size;
    for (;;) {
        const ssize_t got = read(state.fd, state.buffer + kept, kReadChunk);
        if (got > 0) {
            state.size = kept + static_cast<std::size_t>(got);
            // The kept bytes come from the buffer before, so its answers hold
            // for them. A UTF-8 text's lines stop at every control byte, and
            // a tab or Ctrl-Z costs its paths nothing where none stands: its
            // reads are searched for neither, the answers left at yes.
            const std::string_view fresh(state.buffer + kept, static_cast<std::size_t>(got));
            if (reader.utf8) {
                state.tabsToExpand = state.rules.expandTabs;
                state.ctrlZInBuffer = true;
            } else {
                state.tabsToExpand = state.rules.expandTabs && ((kept > 0 && state.tabsToExpand) || Holds(fresh, kTab));
                state.ctrlZInBuffer = (kept > 0 && state.ctrlZInBuffer) || Holds(fresh, kCtrlZ);
            }
            reader.escapeRead = reader.escapeRead || Holds(fresh, kEscape);
            return true;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) reader.error = errno;
        else state.physicalEnd = true;
        return false;
    }
}

namespace {

// Whether the window is UTF-8: well-formed, with a character above U+007F. A
// sequence cut by the window's end counts as such a character when the window
// ends at the mark, and as malformed when the file or a Ctrl-Z ends it.
bool WindowIsUtf8(std::string_view window, bool endsAtMark) {
    bool above = false;
    for (std::size_t at = 0; at < window.size();) {
        if (static_cast<unsigned char>(window[at]) < 0x80) {
            ++at;
            continue;
        }
        const Utf8Char next = NextUtf8(window.substr(at));
        if (next.codePoint < 0) return next.cut && endsAtMark;
        above = true;
        at += next.length;
    }
    return above;
}

}  // namespace

bool StartIsUtf8(std::string_view start) {
    if (start.starts_with(kByteOrderMark)) return true;
    std::string_view window = start.substr(0, kUtf8Window);
    const bool endsAtMark = window.size() == kUtf8Window && window.find(static_cast<char>(kCtrlZ)) == window.npos;
    window = window.substr(0, window.find(static_cast<char>(kCtrlZ)));
    return WindowIsUtf8(window, endsAtMark);
}

namespace {

// Decides the encoding from the file's first bytes, before its first line.
bool DecideEncoding(TextReader& reader, ReaderState& state) {
    state.started = true;
    if (state.rules.encoding == TextEncoding::Cp437) return true;
    while (state.size < kUtf8Window && ReadMore(reader)) {}
    if (reader.error != 0) return false;
    const std::string_view start = Held(state);
    reader.utf8 = StartIsUtf8(start);
    if (start.starts_with(kByteOrderMark)) state.pos = kByteOrderMark.size();
    return true;
}

// Blanks up to the next tab stop.
std::string_view TabBlanks(std::size_t length) {
    static constexpr std::string_view kBlanks = "        ";
    static_assert(kBlanks.size() == kTabWidth, "a tab's blanks to its stop are taken from kBlanks");
    return kBlanks.substr(0, kTabWidth - length % kTabWidth);
}

// What a character becomes, counted when it has no form.
[[gnu::always_inline]] inline std::string_view FormOf(TextReader& reader, std::int32_t codePoint) {
    const std::string_view form = Cp437Form(static_cast<char32_t>(codePoint));
    if (IsNoForm(form)) ++reader.unknownInLine;
    return form;
}

}  // namespace

// UTF-8 bytes of a line, converted onto the line; returns how many were
// taken. A sequence cut by the bytes' end is left for the next read unless
// final says that no more bytes come; a byte that starts no well-formed
// sequence stays the code page 437 character it is. Once the line is full
// the rest is as kPast says. Flattened, so that each of its two forms takes
// its runs, decoders and forms inline, as the one form took them while it
// was their only caller (the portable build's UTF-8 line: 749 instructions
// against 788 then, and 1,069 with them called).
template <PastTheRoom kPast>
[[gnu::flatten]] std::size_t ConvertUtf8(TextReader& reader, LineBuilder& line, std::string_view bytes,
                                         std::size_t readable, bool final) {
    const bool tabs = reader.state->tabsToExpand;
    std::size_t at = 0;
    while (at < bytes.size() && !line.Full()) {
        at += PlainRun(line, bytes.substr(at), readable - at, tabs);
        if (at == bytes.size() || line.Full()) break;
        const std::string_view rest = bytes.substr(at);
        if (rest[0] == kTab) {
            const std::string_view blanks = TabBlanks(line.length);
            if (kPast == PastTheRoom::Stop && blanks.size() > Str255::kMaxLength - line.length) break;
            line.Put(blanks);
            ++at;
            continue;
        }
        const Utf8Char next = NextUtf8Inline(rest);
        if (next.cut && !final) break;
        const std::string_view form = next.codePoint < 0 ? rest.substr(0, 1) : FormOf(reader, next.codePoint);
        // A form of none is one character, which fits wherever the line is not full.
        if (kPast == PastTheRoom::Stop && form.size() > Str255::kMaxLength - line.length) break;
        line.PutShort(form);
        at += next.length;
    }
    if (kPast == PastTheRoom::Stop || !line.Full()) return at;
    line.cut |= at < bytes.size();
    return bytes.size();
}
template std::size_t ConvertUtf8<PastTheRoom::Cut>(TextReader&, LineBuilder&, std::string_view, std::size_t, bool);
template std::size_t ConvertUtf8<PastTheRoom::Stop>(TextReader&, LineBuilder&, std::string_view, std::size_t, bool);

// A code page 437 line's bytes with its tabs expanded onto the line.
void ExpandTabs(LineBuilder& line, std::string_view bytes) {
    for (;;) {
        const std::size_t tab = Find(bytes, kTab, bytes.size());
        line.Put(bytes.substr(0, tab));
        if (tab == bytes.size()) return;
        if (line.Full()) {
            line.cut = true;  // the tab's blanks do not fit
            return;
        }
        line.Put(TabBlanks(line.length));
        bytes.remove_prefix(tab + 1);
    }
}

namespace {

// ConvertUtf8 onto a Str255.
std::size_t AppendUtf8(TextReader& reader, ReaderState& state, Str255& line, std::string_view bytes, bool final) {
    LineBuilder built{state.converted.data(), line.Length()};
    std::memcpy(built.out, line.View().data(), built.length);
    const std::size_t taken = ConvertUtf8<PastTheRoom::Cut>(reader, built, bytes, bytes.size(), final);
    line = Str255(std::string_view(built.out, built.length));
    reader.lineCut |= built.cut;
    return taken;
}

// Code page 437 bytes as they are, tabs expanded when the rules say so.
void AppendBytes(TextReader& reader, ReaderState& state, Str255& line, std::string_view bytes) {
    if (!state.tabsToExpand) {
        reader.lineCut |= bytes.size() > Str255::kMaxLength - line.Length();
        line += bytes;
        return;
    }
    LineBuilder built{state.converted.data(), line.Length()};
    std::memcpy(built.out, line.View().data(), built.length);
    ExpandTabs(built, bytes);
    line = Str255(std::string_view(built.out, built.length));
    reader.lineCut |= built.cut;
}

// A piece of the line, up to its stop or the buffer's end, into line as
// form says; returns how many bytes were taken. Past 255 characters the
// rest is skipped.
std::size_t TakePiece(TextReader& reader, ReaderState& state, Str255& line, std::string_view piece, bool final,
                      LineForm form) {
    if (line.Length() == Str255::kMaxLength) {
        reader.lineCut |= !piece.empty();
        return piece.size();
    }
    if (!reader.utf8 || form == LineForm::Bytes) {
        AppendBytes(reader, state, line, piece);
        return piece.size();
    }
    return AppendUtf8(reader, state, line, piece, final);
}

}  // namespace

void ReaderStateEnd::operator()(ReaderState* state) const { delete state; }

TextReader ReaderForFile(int fd, ReadRules rules) {
    TextReader reader;
    reader.state.reset(new ReaderState);
    ReaderState& state = *reader.state;
    state.fd = fd;
    state.rules = rules;
    return reader;
}

TextReader ReaderForText(std::string_view text, ReadRules rules) {
    TextReader reader;
    reader.state.reset(new ReaderState);
    ReaderState& state = *reader.state;
    state.memory = std::make_unique_for_overwrite<char[]>(text.size());
    state.capacity = text.size();
    state.buffer = state.memory.get();
    if (!text.empty()) std::memcpy(state.buffer, text.data(), text.size());
    state.size = text.size();
    state.physicalEnd = true;
    state.tabsToExpand = rules.expandTabs && text.find(static_cast<char>(kTab)) != text.npos;
    state.ctrlZInBuffer = text.find(static_cast<char>(kCtrlZ)) != text.npos;
    reader.escapeRead = text.find(static_cast<char>(kEscape)) != text.npos;
    state.rules = rules;
    DecideEncoding(reader, state);  // all its bytes are held: nothing is read, nothing fails
    return reader;
}

ReadStatus NextTextLine(TextReader& reader, Str255& line, LineForm form) {
    ReaderState& state = *reader.state;
    state.aheadEnd = state.aheadNext = nullptr;  // the position moves past them
    if (!state.started && !DecideEncoding(reader, state)) return ReadStatus::Error;
    if (!Refill(reader, state)) return Stopped(reader, ReadStatus::End);
    if (state.buffer[state.pos] == kCtrlZ) return ReadStatus::End;
    line.Clear();
    reader.unknownInLine = 0;
    reader.lineCut = false;
    for (;;) {
        if (!Refill(reader, state)) return Stopped(reader, ReadStatus::Line);
        const std::string_view rest = Held(state).substr(state.pos);
        const std::size_t stop = LineStop(rest, state.lineEnds, state.ctrlZInBuffer);
        if (stop < rest.size()) {
            state.pos += TakePiece(reader, state, line, rest.substr(0, stop), true, form);
            if (rest[stop] == kCtrlZ) return ReadStatus::Line;
            return TakeLineEnd(reader, state);
        }
        const std::size_t taken = TakePiece(reader, state, line, rest, false, form);
        state.pos += taken;
        // A sequence cut by the buffer's end: read on after it, or, at the
        // end of the file, take its bytes as they are.
        if (taken < rest.size() && !ReadMore(reader)) {
            if (reader.error != 0) return ReadStatus::Error;
            state.pos += TakePiece(reader, state, line, Held(state).substr(state.pos), true, form);
        }
    }
}

namespace {

// A code page 437 piece: its bytes as they are, up to the line's stop or
// the buffer's end, or, with tabs to expand, up to the next tab, or the
// blanks of a tab at its front, to the stop the line's characters reach.
std::string_view BytesPiece(ReaderState& state, std::string_view bytes) {
    if (state.tabsToExpand) {
        const std::size_t tab = Find(bytes, kTab, bytes.size());
        if (tab == 0) {
            ++state.pos;
            return TabBlanks(state.lineColumn);
        }
        bytes = bytes.substr(0, tab);
    }
    state.pos += bytes.size();
    return bytes;
}

// A UTF-8 piece, converted up to the line's stop, the buffer's end or 255
// characters into the reader's converted line, after as many places as the
// line's characters so far pass a tab stop, so that its tabs reach the
// line's stops. A sequence cut by the buffer's end is read on after, or, at
// the end of the file, taken as its bytes.
ReadStatus Utf8Piece(TextReader& reader, ReaderState& state, std::string_view& piece) {
    const std::size_t start = state.lineColumn % kTabWidth;
    LineBuilder built{state.converted.data(), start};
    for (;;) {
        const std::string_view rest = Held(state).substr(state.pos);
        const std::size_t stop = LineStop(rest, state.lineEnds, state.ctrlZInBuffer);
        const std::size_t taken =
            ConvertUtf8<PastTheRoom::Stop>(reader, built, rest.substr(0, stop), rest.size(), stop < rest.size());
        state.pos += taken;
        if (taken == stop || built.length > start) break;
        if (!ReadMore(reader)) {
            if (reader.error != 0) return ReadStatus::Error;
            const std::string_view last = Held(state).substr(state.pos);
            state.pos += ConvertUtf8<PastTheRoom::Stop>(reader, built, last, last.size(), true);
            break;
        }
    }
    piece = std::string_view(built.out + start, built.length - start);
    return ReadStatus::Line;
}

// Whether the byte at the reader's position stops the line.
bool AtStop(const ReaderState& state) {
    const char byte = state.buffer[state.pos];
    return byte == kReturn || byte == kCtrlZ || (byte == kLineFeed && state.lineEnds != LineEnds::Dos);
}

// The line read by pieces has ended; its last piece is given with status.
ReadStatus EndPiecedLine(TextReader& reader, ReaderState& state, ReadStatus status) {
    state.midLine = false;
    reader.lineGoesOn = false;
    return status;
}

}  // namespace

ReadStatus NextPieceByRule(TextReader& reader, std::string_view& piece) {
    ReaderState& state = *reader.state;
    if (!state.midLine) {
        if (!state.started && !DecideEncoding(reader, state)) return ReadStatus::Error;
        if (!Refill(reader, state)) return Stopped(reader, ReadStatus::End);
        if (state.buffer[state.pos] == kCtrlZ) return ReadStatus::End;
        state.midLine = true;
        state.lineColumn = 0;
    }
    reader.unknownInLine = 0;
    piece = {};
    if (!Refill(reader, state)) return EndPiecedLine(reader, state, Stopped(reader, ReadStatus::Line));
    const std::string_view rest = Held(state).substr(state.pos);
    const std::size_t stop = LineStop(rest, state.lineEnds, state.ctrlZInBuffer);
    if (stop == 0)
        return EndPiecedLine(reader, state, rest[0] == kCtrlZ ? ReadStatus::Line : TakeLineEnd(reader, state));
    if (!reader.utf8) piece = BytesPiece(state, rest.substr(0, stop));
    else if (const ReadStatus status = Utf8Piece(reader, state, piece); status != ReadStatus::Line) return status;
    state.lineColumn += piece.size();
    // The line's end taken with its last piece where the byte after it is
    // held (reading on would move the bytes a piece may show), so that a
    // line in the buffer ends with a piece of its characters.
    reader.lineGoesOn = true;
    if (state.pos + 1 < state.size && AtStop(state)) {
        TakeViewedLineEnd(state, Held(state).substr(state.pos), 0);
        EndPiecedLine(reader, state, ReadStatus::Line);
    }
    return ReadStatus::Line;
}
