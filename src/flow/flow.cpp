// The flow of a text into rows. A line's trailing blanks are dropped; a
// blank line gives an empty row and ends the open paragraph; a line that
// starts with four or more blanks is kept as it stands, one row of up to 255
// characters, and ends the paragraph; a list item (at most three blanks, a
// marker, one to four blanks, a word) starts a paragraph whose later rows
// hang under its first word; any other line goes on with the open
// paragraph, or starts one with its own leading blanks. A paragraph's words
// are filled greedily, one blank between two, and a word that does not fit
// on a row holding only its indent is split where the row ends.
#include "flow/flow.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "text/simd.h"

namespace {

constexpr char kBlank = ' ';
// Leading blanks from which on a line is kept as it stands.
constexpr std::uint64_t kKeptIndent = 4;
// The blanks a list item's marker is followed by.
constexpr std::size_t kMostItemBlanks = 4;
constexpr std::size_t kMostItemDigits = 3;

std::size_t BlanksAt(std::string_view text, std::size_t at) {
    while (at < text.size() && text[at] == kBlank) ++at;
    return at;
}

std::size_t WordEndAt(std::string_view text, std::size_t at) {
    while (at < text.size() && text[at] != kBlank) ++at;
    return at;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of a list item's marker and the blanks after it at the front
// of text (what stands after the item's leading blanks: kItemHead characters,
// or the whole rest of the line), or 0 when the line is no list item.
std::size_t ItemMarker(std::string_view text) {
    std::size_t at = 0;
    if (!text.empty() && (text[0] == '*' || text[0] == '-' || text[0] == '+')) {
        at = 1;
    } else {
        while (at < text.size() && at <= kMostItemDigits && IsDigit(text[at])) ++at;
        if (at == 0 || at > kMostItemDigits || at == text.size() || (text[at] != '.' && text[at] != ')')) return 0;
        ++at;
    }
    const std::size_t blanks = BlanksAt(text, at) - at;
    if (blanks == 0 || blanks > kMostItemBlanks || at + blanks == text.size()) return 0;
    return at + blanks;
}

// The characters of text at to; an empty text may have no characters at all.
void CopyTo(char* to, std::string_view text) {
    if (!text.empty()) std::memcpy(to, text.data(), text.size());
}

void Put(TextFlow& flow, std::string_view text) {
    CopyTo(flow.row.data() + flow.rowLength, text);
    flow.rowLength += text.size();
}

void PutBlanks(TextFlow& flow, std::size_t count) {
    std::memset(flow.row.data() + flow.rowLength, kBlank, count);
    flow.rowLength += count;
}

void EmitRow(TextFlow& flow, const FlowSink& sink, bool cut = false) {
    sink(FlowRow{std::string_view(flow.row.data(), flow.rowLength), flow.rowLine, cut});
}

// The open paragraph's next row, holding its indent.
void NewRow(TextFlow& flow) {
    flow.rowLength = 0;
    PutBlanks(flow, flow.indent);
    flow.rowHasWord = false;
    flow.rowLine = flow.line;
}

// The open paragraph ends: its last row, when it holds a word.
void CloseParagraph(TextFlow& flow, const FlowSink& sink) {
    if (flow.open && flow.rowHasWord) EmitRow(flow, sink);
    flow.open = false;
    flow.rowLength = 0;
}

// A paragraph starts with a first row that begins with lead (blanks, or a
// list item's marker and its blanks after leadingBlanks blanks), its later
// rows indented by indent.
void OpenParagraph(TextFlow& flow, std::size_t leadingBlanks, std::string_view lead, std::size_t indent) {
    flow.open = true;
    flow.rowLength = 0;
    PutBlanks(flow, leadingBlanks);
    Put(flow, lead);
    flow.rowHasWord = false;
    flow.rowLine = flow.line;
    flow.indent = indent;
}

// Places a word's characters on the rows: when whole, all of them;
// otherwise (the word goes on in the next piece) only those whose place is
// already sure, and the others come back. A word that does not fit after
// one blank starts a new row, and one that does not fit on a row holding
// only its indent is split where the row ends.
std::string_view FitWord(TextFlow& flow, std::string_view word, bool whole, const FlowSink& sink) {
    if (flow.rowHasWord) {
        if (flow.rowLength + 1 + word.size() <= flow.width) {
            if (!whole) return word;
            PutBlanks(flow, 1);
            Put(flow, word);
            return {};
        }
        EmitRow(flow, sink);
        NewRow(flow);
    }
    while (flow.rowLength + word.size() > flow.width) {
        const std::size_t room = flow.width - flow.rowLength;
        Put(flow, word.substr(0, room));
        EmitRow(flow, sink);
        NewRow(flow);
        word.remove_prefix(room);
    }
    if (!whole) return word;
    Put(flow, word);
    flow.rowHasWord = true;
    return {};
}

// More characters of the word a piece ends in, held as far as their place
// is not yet sure.
void HoldWord(TextFlow& flow, std::string_view part, const FlowSink& sink) {
    while (!part.empty()) {
        const std::size_t taken = std::min(part.size(), flow.word.size() - flow.wordLength);
        CopyTo(flow.word.data() + flow.wordLength, part.substr(0, taken));
        flow.wordLength += taken;
        part.remove_prefix(taken);
        const std::string_view held(flow.word.data(), flow.wordLength);
        const std::string_view rest = FitWord(flow, held, false, sink);
        std::memmove(flow.word.data(), rest.data(), rest.size());
        flow.wordLength = rest.size();
    }
}

void PlaceHeldWord(TextFlow& flow, const FlowSink& sink) {
    if (flow.wordLength == 0) return;
    FitWord(flow, std::string_view(flow.word.data(), flow.wordLength), true, sink);
    flow.wordLength = 0;
}

// The characters a window of blanks is looked at in.
constexpr std::size_t kWindow = 64;

#if PLACARDSMITH_SSE2
constexpr std::size_t kBlock = 16;

unsigned BlankBitsOf16(const char* block) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(kBlank))));
}
#else
constexpr std::size_t kBlock = 8;

// The blanks among eight characters, a bit each: a blank is a zero byte of
// the word with blanks taken away (exactly so: no byte carries into the
// next), its high bit moved down and gathered by one multiplication into a
// bit of the word's top byte.
unsigned BlankBitsOf8(const char* block) {
    constexpr std::uint64_t kLow7 = kEachByte * 0x7F;
    constexpr std::uint64_t kGather = 0x0102040810204080u;
    std::uint64_t word;
    std::memcpy(&word, block, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    const std::uint64_t rest = word ^ (kEachByte * static_cast<unsigned char>(kBlank));
    const std::uint64_t zeros = ~(((rest & kLow7) + kLow7) | rest | kLow7);
    return static_cast<unsigned>((zeros >> 7) * kGather >> 56);
}
#endif

// The blanks among a block of characters, a bit each.
unsigned BlankBitsOfBlock(const char* block) {
#if PLACARDSMITH_SSE2
    return BlankBitsOf16(block);
#else
    return BlankBitsOf8(block);
#endif
}

// The blanks among the first (up to 64) characters of text, a bit each, a
// block at a time; the last block, when text ends inside it, is the one
// that ends with text, or a copy of a text shorter than a block.
std::uint64_t BlankBits(std::string_view text) {
    const std::size_t seen = std::min(text.size(), kWindow);
    std::uint64_t bits = 0;
    std::size_t at = 0;
    for (; at + kBlock <= seen; at += kBlock) bits |= std::uint64_t{BlankBitsOfBlock(text.data() + at)} << at;
    if (at == seen) return bits;
    if (seen >= kBlock)
        return bits | std::uint64_t{BlankBitsOfBlock(text.data() + seen - kBlock)} >> (at + kBlock - seen) << at;
    std::array<char, kBlock> block{};
    CopyTo(block.data(), text.substr(0, seen));
    return BlankBitsOfBlock(block.data()) & ((std::uint64_t{1} << seen) - 1);
}

// Of the words at the front of text (from a word's first character) as far
// as 64 characters show them: how many of their characters fit in room with
// one blank between each two (up to a blank, or to the text's end when its
// last word is whole), 0 when the first does not; and whether the first is
// known to be longer than room. Where the text has one blank between its
// words, the row takes them as they stand, and FitWord, the rule, would
// have put them there one by one. Gain: 850 instructions a line of
// compare.sh's 60-character text flowed against 1,967 by the rule alone
// (535 against 1,185 with a blank line after each), 0.62 the processor time
// of the run.
struct WordsFit {
    std::size_t length;
    bool firstTooLong;
};
WordsFit WordsThatFit(std::string_view text, std::size_t room, bool lastWordWhole) {
    const std::size_t seen = std::min(text.size(), kWindow);
    const std::uint64_t blanks = BlankBits(text);
    if (lastWordWhole && text.size() <= room && seen == text.size() && (blanks & blanks >> 1) == 0 &&
        text.back() != kBlank)
        return {text.size(), false};
    // Past the first of two blanks the words stand closer than in the text.
    const std::size_t doubled = static_cast<std::size_t>(std::countr_zero(blanks & blanks >> 1));
    const std::size_t last = std::min({room, doubled, seen - 1});
    const std::uint64_t ends = blanks & (~std::uint64_t{0} >> (kWindow - 1 - last));
    if (ends != 0) return {static_cast<std::size_t>(std::bit_width(ends)) - 1, false};
    const std::size_t first = blanks == 0 ? seen : static_cast<std::size_t>(std::countr_zero(blanks));
    return {0, first > room};
}

// A line's characters from its first word on, into the open paragraph; a
// word at the text's end goes on in the next piece unless the line ends.
// The words are taken as many as fit at a time (WordsThatFit); the rule,
// one word at a time (FitWord), takes a word that no row's room holds, one
// that goes on past the text, and one past what the window shows.
void FlowWords(TextFlow& flow, std::string_view text, bool endsLine, const FlowSink& sink) {
    std::size_t at = 0;
    if (flow.wordLength > 0) {
        at = WordEndAt(text, 0);
        HoldWord(flow, text.substr(0, at), sink);
        if (at == text.size() && !endsLine) return;
        PlaceHeldWord(flow, sink);
    }
    for (;;) {
        at = BlanksAt(text, at);
        if (at == text.size()) return;
        const std::size_t used = flow.rowLength + (flow.rowHasWord ? 1 : 0);
        const WordsFit fit = WordsThatFit(text.substr(at), used < flow.width ? flow.width - used : 0, endsLine);
        if (fit.length > 0) {
            if (flow.rowHasWord) flow.row[flow.rowLength++] = kBlank;
            Put(flow, text.substr(at, fit.length));
            flow.rowHasWord = true;
            at += fit.length;
            continue;
        }
        if (fit.firstTooLong && flow.rowHasWord) {
            EmitRow(flow, sink);
            NewRow(flow);
            continue;
        }
        const std::size_t end = WordEndAt(text, at);
        if (end == text.size() && !endsLine) {
            HoldWord(flow, text.substr(at), sink);
            return;
        }
        FitWord(flow, text.substr(at, end - at), true, sink);
        at = end;
    }
}

// A line kept as it stands: its first 255 characters, and where its last
// non-blank ends.
void Keep(TextFlow& flow, std::string_view text) {
    Put(flow, text.substr(0, flow.row.size() - flow.rowLength));
    const std::size_t last = text.find_last_not_of(kBlank);
    if (last != text.npos) flow.keptEnd = flow.keptRead + last + 1;
    flow.keptRead += text.size();
}

void StartKept(TextFlow& flow, const FlowSink& sink) {
    CloseParagraph(flow, sink);
    PutBlanks(flow, std::min<std::uint64_t>(flow.leadingBlanks, flow.row.size()));
    flow.rowLine = flow.line;
    flow.keptRead = flow.leadingBlanks;
    flow.start = LineStart::Kept;
}

// The line's kind, from what follows its leading blanks (at least
// kItemHead characters of it, or all of the line): a list item opens its
// paragraph, any other line goes on with the open one or opens one; what
// follows is the line's words.
std::string_view StartWords(TextFlow& flow, std::string_view head, const FlowSink& sink) {
    const std::size_t marker = ItemMarker(head);
    flow.start = LineStart::Words;
    if (marker > 0) {
        CloseParagraph(flow, sink);
        OpenParagraph(flow, flow.leadingBlanks, head.substr(0, marker), flow.leadingBlanks + marker);
    } else if (!flow.open) {
        OpenParagraph(flow, flow.leadingBlanks, {}, 0);
    }
    return head.substr(marker);
}

// The line's first characters after its blanks, gathered while a piece
// leaves its kind unknown; returns the rest of the piece.
std::string_view GatherHead(TextFlow& flow, std::string_view piece, bool endsLine, const FlowSink& sink) {
    const std::size_t taken = std::min(piece.size(), flow.head.size() - flow.headLength);
    CopyTo(flow.head.data() + flow.headLength, piece.substr(0, taken));
    flow.headLength += taken;
    piece.remove_prefix(taken);
    if (flow.headLength == flow.head.size() || endsLine) {
        const std::string_view head(flow.head.data(), flow.headLength);
        FlowWords(flow, StartWords(flow, head, sink), false, sink);
    }
    return piece;
}

// The leading blanks of the line, and what its first non-blank decides.
std::string_view TakeLeadingBlanks(TextFlow& flow, std::string_view piece, bool endsLine, const FlowSink& sink) {
    const std::size_t blanks = BlanksAt(piece, 0);
    flow.leadingBlanks += blanks;
    piece.remove_prefix(blanks);
    if (piece.empty()) return piece;
    if (flow.leadingBlanks >= kKeptIndent) {
        StartKept(flow, sink);
        return piece;
    }
    if (piece.size() < kItemHead && !endsLine) {
        flow.start = LineStart::Head;
        return piece;
    }
    return StartWords(flow, piece, sink);
}

// The line has ended.
void EndLine(TextFlow& flow, const FlowSink& sink) {
    switch (flow.start) {
    case LineStart::Blanks:
        CloseParagraph(flow, sink);
        flow.rowLine = flow.line;
        EmitRow(flow, sink);
        break;
    case LineStart::Head:
    case LineStart::Words: PlaceHeldWord(flow, sink); break;
    case LineStart::Kept:
        flow.rowLength = std::min<std::uint64_t>(flow.keptEnd, flow.row.size());
        EmitRow(flow, sink, flow.keptEnd > flow.row.size());
        flow.rowLength = 0;
        flow.keptEnd = 0;
        break;
    }
    ++flow.line;
    flow.start = LineStart::Blanks;
    flow.leadingBlanks = 0;
    flow.headLength = 0;
}

}  // namespace

TextFlow FlowOf(std::size_t width) {
    TextFlow flow;
    flow.width = width;
    return flow;
}

void FlowPiece(TextFlow& flow, std::string_view piece, bool endsLine, const FlowSink& sink) {
    if (flow.start == LineStart::Blanks) piece = TakeLeadingBlanks(flow, piece, endsLine, sink);
    if (flow.start == LineStart::Head) piece = GatherHead(flow, piece, endsLine, sink);
    if (flow.start == LineStart::Words) FlowWords(flow, piece, endsLine, sink);
    else if (flow.start == LineStart::Kept) Keep(flow, piece);
    if (endsLine) EndLine(flow, sink);
}

void EndFlow(TextFlow& flow, const FlowSink& sink) { CloseParagraph(flow, sink); }
