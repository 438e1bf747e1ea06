// The line reader of the text file and BULLET.CFG.
#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "text/text.h"

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The bytes the buffer holds.
std::string_view Held(const TextReader& reader) { return {reader.buffer.get(), reader.size}; }

bool Holds(std::string_view bytes, char byte) { return std::memchr(bytes.data(), byte, bytes.size()) != nullptr; }

// Room for at least room bytes, the held ones kept; a new buffer is not
// zero-filled, since a read writes every byte that is then held.
void Reserve(TextReader& reader, std::size_t room) {
    if (reader.capacity >= room) return;
    const std::size_t capacity = std::max(room, 2 * reader.capacity);
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    if (reader.size > 0) std::memcpy(grown.get(), reader.buffer.get(), reader.size);
    reader.buffer = std::move(grown);
    reader.capacity = capacity;
}

// Reads on after the unread bytes, which are moved to the front of the
// buffer; false when the file has ended or failed.
bool ReadMore(TextReader& reader) {
    if (reader.physicalEnd || reader.error != 0) return false;
    const std::size_t kept = reader.size - reader.pos;
    if (kept > 0 && reader.pos > 0) std::memmove(reader.buffer.get(), reader.buffer.get() + reader.pos, kept);
    reader.pos = 0;
    reader.size = kept;
    Reserve(reader, kept + kReadChunk);
    for (;;) {
        const ssize_t got = read(reader.fd, reader.buffer.get() + kept, kReadChunk);
        if (got > 0) {
            reader.size = kept + static_cast<std::size_t>(got);
            // The kept bytes come from the buffer before, so its answers hold for them.
            const std::string_view fresh(reader.buffer.get() + kept, static_cast<std::size_t>(got));
            reader.tabInBuffer = (kept > 0 && reader.tabInBuffer) || Holds(fresh, kTab);
            reader.ctrlZInBuffer = (kept > 0 && reader.ctrlZInBuffer) || Holds(fresh, kCtrlZ);
            return true;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) reader.error = errno;
        else reader.physicalEnd = true;
        return false;
    }
}

// Makes at least one unread byte available unless the file has ended or failed.
bool Refill(TextReader& reader) { return reader.pos < reader.size || ReadMore(reader); }

// The offset of the first byte in text[0, limit), or limit when there is none.
std::size_t Find(std::string_view text, char byte, std::size_t limit) {
    const void* found = std::memchr(text.data(), byte, limit);
    return found == nullptr ? limit : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

// Where the line in text stops: its line end or a Ctrl-Z, whichever comes
// first; npos when text holds neither. Separate memchr scans beat a search for
// any of the bytes, which tests every byte for each; each scan after the
// first ends where the one before found its byte, the file's usual line end
// being looked for first, and a Ctrl-Z only where the buffer may hold one.
inline std::size_t LineStop(std::string_view text, LineEnds ends, bool ctrlZ) {
    std::size_t end = Find(text, ends == LineEnds::Dos ? kReturn : kLineFeed, text.size());
    if (ends != LineEnds::Dos) end = Find(text, kReturn, end);
    const std::size_t stop = ctrlZ ? Find(text, kCtrlZ, end) : end;
    return stop == text.size() ? std::string_view::npos : stop;
}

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

// Decides the encoding from the file's first bytes, before its first line.
bool DecideEncoding(TextReader& reader) {
    reader.started = true;
    if (reader.rules.encoding == TextEncoding::Cp437) return true;
    while (reader.size < kUtf8Window && ReadMore(reader)) {}
    if (reader.error != 0) return false;
    const std::string_view start = Held(reader);
    if (start.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        reader.utf8 = true;
        reader.pos = kByteOrderMark.size();
        return true;
    }
    std::string_view window = start.substr(0, kUtf8Window);
    const bool endsAtMark = window.size() == kUtf8Window && window.find(static_cast<char>(kCtrlZ)) == window.npos;
    window = window.substr(0, window.find(static_cast<char>(kCtrlZ)));
    reader.utf8 = WindowIsUtf8(window, endsAtMark);
    return true;
}

// Blanks up to the next tab stop.
std::string_view TabBlanks(std::size_t length) {
    static constexpr std::string_view kBlanks = "        ";
    static_assert(kBlanks.size() == kTabWidth);
    return kBlanks.substr(0, kTabWidth - length % kTabWidth);
}

void AppendTab(Str255& line) { line += TabBlanks(line.Length()); }

// Whether a tab may stand in the buffer and is to be expanded.
bool TabsToExpand(const TextReader& reader) { return reader.rules.expandTabs && reader.tabInBuffer; }

// Code page 437 bytes as they are, tabs expanded when the rules say so.
void AppendBytes(TextReader& reader, Str255& line, std::string_view bytes) {
    if (!TabsToExpand(reader)) {
        reader.lineCut |= bytes.size() > Str255::kMaxLength - line.Length();
        line += bytes;
        return;
    }
    for (;;) {
        const std::size_t tab = Find(bytes, kTab, bytes.size());
        reader.lineCut |= tab > Str255::kMaxLength - line.Length();
        line += bytes.substr(0, tab);
        if (tab == bytes.size()) return;
        if (line.Length() == Str255::kMaxLength) {
            reader.lineCut = true;
            return;
        }
        reader.lineCut |= TabBlanks(line.Length()).size() > Str255::kMaxLength - line.Length();
        AppendTab(line);
        bytes.remove_prefix(tab + 1);
    }
}

// How many bytes at the front of a word of eight are plain ASCII, not a tab
// to expand: the first byte with its high bit set, or equal to the tab (a
// zero byte of word ^ tabs), ends them. Little-endian.
constexpr std::uint64_t kHighBits = 0x8080808080808080u;
constexpr std::uint64_t kLowBits = 0x0101010101010101u;
std::size_t PlainBytesInWord(std::uint64_t word, bool tabs) {
    std::uint64_t special = word & kHighBits;
    if (tabs) {
        const std::uint64_t tabless = word ^ (kLowBits * kTab);
        special |= (tabless - kLowBits) & ~tabless & kHighBits;
    }
    return special == 0 ? sizeof word : static_cast<std::size_t>(std::countr_zero(special)) / 8;
}

// How many plain ASCII bytes text starts with, tested eight at a time: a
// UTF-8 text is mostly ASCII.
std::size_t PlainPrefix(std::string_view text, bool tabs) {
    std::size_t run = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (std::uint64_t word = 0; run + sizeof word <= text.size(); run += sizeof word) {
            std::memcpy(&word, text.data() + run, sizeof word);
            const std::size_t plain = PlainBytesInWord(word, tabs);
            if (plain < sizeof word) return run + plain;
        }
    }
    while (run < text.size() && static_cast<unsigned char>(text[run]) < 0x80 && !(tabs && text[run] == kTab)) ++run;
    return run;
}

// What a character becomes, counted when it has no form.
std::string_view FormOf(TextReader& reader, std::int32_t codePoint) {
    const std::string_view form = Cp437Form(static_cast<char32_t>(codePoint));
    if (form.size() == 1 && form[0] == kNoFormMark) ++reader.unknownInLine;
    return form;
}

// UTF-8 bytes of a line, converted; returns how many were taken. A sequence
// cut by the bytes' end is left for the next read unless final says that no
// more bytes come; a byte that starts no well-formed sequence stays the code
// page 437 character it is. A UTF-8 line is made of many short pieces, so it
// is built in a local array whose length the compiler keeps in a register.
std::size_t AppendUtf8(TextReader& reader, Str255& line, std::string_view bytes, bool final) {
    const bool tabs = TabsToExpand(reader);
    std::array<char, Str255::kMaxLength> out;
    std::size_t length = line.Length();
    std::memcpy(out.data(), line.View().data(), length);
    const auto put = [&out, &length, &reader](std::string_view text) {
        const std::size_t taken = std::min(text.size(), out.size() - length);
        reader.lineCut |= taken < text.size();
        std::memcpy(out.data() + length, text.data(), taken);
        length += taken;
    };
    std::size_t at = 0;
    while (at < bytes.size() && length < out.size()) {
        const std::string_view rest = bytes.substr(at);
        if (const std::size_t run = PlainPrefix(rest, tabs); run > 0) {
            put(rest.substr(0, run));
            at += run;
            continue;
        }
        if (rest[0] == kTab) {
            put(TabBlanks(length));
            ++at;
            continue;
        }
        const Utf8Char next = NextUtf8(rest);
        if (next.cut && !final) break;
        put(next.codePoint < 0 ? rest.substr(0, 1) : FormOf(reader, next.codePoint));
        at += next.length;
    }
    line = Str255(std::string_view(out.data(), length));
    reader.lineCut |= length == out.size() && at < bytes.size();
    return length == out.size() ? bytes.size() : at;
}

// A piece of the line, up to its stop or the buffer's end, into line; returns
// how many bytes were taken. Past 255 characters the rest is skipped.
std::size_t TakePiece(TextReader& reader, Str255& line, std::string_view piece, bool final) {
    if (line.Length() == Str255::kMaxLength) {
        reader.lineCut |= !piece.empty();
        return piece.size();
    }
    if (!reader.utf8 || reader.lineForm == LineForm::Bytes) {
        AppendBytes(reader, line, piece);
        return piece.size();
    }
    return AppendUtf8(reader, line, piece, final);
}

// What a read that could not go on gives: the error, or else the status of
// what was read so far.
ReadStatus Stopped(const TextReader& reader, ReadStatus otherwise) {
    return reader.error != 0 ? ReadStatus::Error : otherwise;
}

// The line end at the reader's position: the file's first one decides its
// kind; one LF after a CR belongs to it.
inline ReadStatus TakeLineEnd(TextReader& reader) {
    const char end = reader.buffer[reader.pos++];
    if (reader.lineEnds == LineEnds::Undecided) reader.lineEnds = end == kLineFeed ? LineEnds::Unix : LineEnds::Dos;
    if (end == kLineFeed) return ReadStatus::Line;
    if (!Refill(reader)) return Stopped(reader, ReadStatus::Line);
    if (reader.buffer[reader.pos] == kLineFeed) ++reader.pos;
    return ReadStatus::Line;
}

}  // namespace

TextReader ReaderForFile(int fd, ReadRules rules) {
    TextReader reader;
    reader.fd = fd;
    reader.rules = rules;
    return reader;
}

TextReader ReaderForText(std::string_view text, ReadRules rules) {
    TextReader reader;
    Reserve(reader, text.size());
    if (!text.empty()) std::memcpy(reader.buffer.get(), text.data(), text.size());
    reader.size = text.size();
    reader.physicalEnd = true;
    reader.tabInBuffer = text.find(static_cast<char>(kTab)) != text.npos;
    reader.ctrlZInBuffer = text.find(static_cast<char>(kCtrlZ)) != text.npos;
    reader.rules = rules;
    return reader;
}

ReadStatus NextTextLine(TextReader& reader, Str255& line, LineForm form) {
    if (!reader.started && !DecideEncoding(reader)) return ReadStatus::Error;
    if (!Refill(reader)) return Stopped(reader, ReadStatus::End);
    if (reader.buffer[reader.pos] == kCtrlZ) return ReadStatus::End;
    line.Clear();
    reader.lineForm = form;
    reader.unknownInLine = 0;
    reader.lineCut = false;
    for (;;) {
        if (!Refill(reader)) return Stopped(reader, ReadStatus::Line);
        const std::string_view rest = Held(reader).substr(reader.pos);
        const std::size_t stop = LineStop(rest, reader.lineEnds, reader.ctrlZInBuffer);
        if (stop != std::string_view::npos) {
            reader.pos += TakePiece(reader, line, rest.substr(0, stop), true);
            if (rest[stop] == kCtrlZ) return ReadStatus::Line;
            return TakeLineEnd(reader);
        }
        const std::size_t taken = TakePiece(reader, line, rest, false);
        reader.pos += taken;
        // A sequence cut by the buffer's end: read on after it, or, at the
        // end of the file, take its bytes as they are.
        if (taken < rest.size() && !ReadMore(reader)) {
            if (reader.error != 0) return ReadStatus::Error;
            reader.pos += TakePiece(reader, line, Held(reader).substr(reader.pos), true);
        }
    }
}

ReadStatus NextTextLineView(TextReader& reader, Str255& scratch, std::string_view& line) {
    if (reader.started && !reader.utf8 && !TabsToExpand(reader) && reader.pos < reader.size &&
        reader.buffer[reader.pos] != kCtrlZ) {
        const std::string_view rest = Held(reader).substr(reader.pos);
        const std::size_t stop = LineStop(rest, reader.lineEnds, reader.ctrlZInBuffer);
        // The byte after a CR is to be looked at in the buffer too: reading
        // more would move the bytes the view shows.
        if (stop != std::string_view::npos && stop <= Str255::kMaxLength && stop + 1 < rest.size()) {
            line = rest.substr(0, stop);
            reader.lineForm = LineForm::Characters;
            reader.unknownInLine = 0;
            reader.lineCut = false;
            reader.pos += stop;
            return rest[stop] == kCtrlZ ? ReadStatus::Line : TakeLineEnd(reader);
        }
    }
    const ReadStatus status = NextTextLine(reader, scratch);
    line = scratch.View();
    return status;
}
