#include "compose/compose.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "version.h"

namespace {

// A standard row: a blank, then the frame from position 2 to position 79.
constexpr std::size_t kRowLength = 79;
// The frame's last position before its right corner.
constexpr std::size_t kBeforeRightCorner = kRowLength - 1;
// Between the two corners of the top border, the separator and a body row.
constexpr std::size_t kInnerWidth = 76;
// A body row's text after its leading blank: 76 inner positions less that blank.
static_assert(kBodyTextWidth == kInnerWidth - 1, "a body row's text fills its inner positions after its blank");
// The inner dividers of the frame's edges, after the 10-character date and
// before the 8-character time of the title row.
constexpr std::size_t kLeftDivider = 13;
constexpr std::size_t kRightDivider = 70;
// The title row starts as this many blanks, enough to be cut before the time.
constexpr std::size_t kTitleStartBlanks = 77;
// A footer's text starts at column 41: the frame's blank and Vertical padded to 40.
constexpr int kFooterTextStart = 40;
// The bottom border's tee search starts between the corner and the banner.
constexpr std::size_t kLeftTeeSearchStart = 7;

// The parts written one after another into one text.
template <typename... Parts>
Str255 Joined(const Parts&... parts) {
    Str255 out;
    ((out += parts), ...);
    return out;
}

// The blanks that PadRight would append to a body row's line of so many
// characters, as a view of a constant run: a body row, made for every input
// line, then needs no padded copy of its line.
std::string_view BodyPadding(std::size_t lineLength) {
    static constexpr std::string_view kBlanks =
        "                                                                           ";
    static_assert(kBlanks.size() == kBodyTextWidth, "a body row's padding is taken from kBlanks");
    return kBlanks.substr(std::min(lineLength, kBodyTextWidth));
}

// The frame's edge: a blank, the left corner, the run of Horizontal and the
// right corner, with the two inner dividers set to tee.
Str255 EdgeRow(const BorderStyle& style, char left, char tee, char right) {
    Str255 row = Str255(" ") + left + Repeat(style.horizontal, kInnerWidth) + right;
    row.Set(kLeftDivider, tee);
    row.Set(kRightDivider, tee);
    return row;
}

// Every Vertical of the row becomes before + Vertical + after; every other
// character is copied as it is.
Str255 ColorVerticals(const Str255& row, char vertical, const Str255& before, const Str255& after) {
    Str255 out;
    for (const char c : row.View()) {
        if (c == vertical) {
            out += before;
            out += c;
            out += after;
        } else {
            out += c;
        }
    }
    return out;
}

// The non-blank characters of the centred name replace those of the row.
void OverlayName(Str255& row, const Str255& name) {
    const Str255 centred = CenterText(name);
    for (std::size_t pos = 1; pos <= centred.Length(); ++pos) {
        if (centred.At(pos) != ' ') row.Set(pos, centred.At(pos));
    }
}

// A footer row: the text from column 41 inside the frame, its Verticals in
// the frame colour and everything else in the text colour.
RowForms FooterRow(const BorderStyle& style, const BulletinConfig& config, const Str255& text) {
    const Str255 start = PadRight(Str255(" ") + style.vertical, kFooterTextStart) + text;
    RowForms forms;
    forms.plain = PadRight(start, kBeforeRightCorner) + style.vertical;
    forms.color = ColorVerticals(forms.plain, style.vertical, AttributeOf(config, config.frameColor),
                                 AttributeOf(config, config.textColor));
    return forms;
}

Str255 BannerInFrame(const BorderStyle& style) {
    return CenterText(Str255() + style.vertical + ProgramBanner() + style.vertical);
}

}  // namespace

BorderStyle BuiltInStyle(int number) {
    // The configuration only ever holds 1 to kBorderStyleCount; any other
    // number gets the first style instead of a read outside the table.
    const bool known = number >= 1 && number <= kBorderStyleCount;
    return kBorderStyles[known ? static_cast<std::size_t>(number - 1) : 0];
}

Str255 AttributeOf(const BulletinConfig& config, int color) {
    return AnsiAttr(static_cast<ScreenAttribute>(config.backgroundColor * 16 + color));
}

RowForms TopBorder(const BorderStyle& style, const BulletinConfig& config) {
    static constexpr std::string_view kClearScreen = "\x1b[2J";
    // The mono bulletin is white on black throughout; this is its only colour.
    static constexpr ScreenAttribute kMonoAttribute = 0x0F;
    RowForms forms;
    forms.plain = EdgeRow(style, style.topLeft, style.topTee, style.topRight);
    forms.mono = AnsiAttr(kMonoAttribute) + kClearScreen + forms.plain;
    forms.color = AttributeOf(config, config.frameColor) + kClearScreen + forms.plain;
    return forms;
}

RowForms TitleRow(const BorderStyle& style, const BulletinConfig& config, const Str255& dateText,
                  const Str255& timeText) {
    const std::size_t leftDivider = dateText.Length() + 3;
    const std::size_t rightDivider = kBeforeRightCorner - timeText.Length();
    Str255 row = Repeat(' ', kTitleStartBlanks);
    row.Set(2, style.vertical);
    for (std::size_t pos = 1; pos <= dateText.Length(); ++pos) row.Set(pos + 2, dateText.At(pos));
    row.Set(leftDivider, style.vertical);
    row = row.Prefix(rightDivider);
    row.Set(rightDivider, style.vertical);
    row += timeText;
    row += style.vertical;
    OverlayName(row, config.boardName);

    RowForms forms;
    forms.plain = row;
    const Str255 colored = ColorVerticals(row, style.vertical, AttributeOf(config, config.frameColor),
                                          AttributeOf(config, config.highlightColor));
    // Up to and including the last Vertical; nothing when none is left.
    const std::size_t last = colored.View().rfind(style.vertical);
    if (last != std::string_view::npos) forms.color = colored.Prefix(last + 1);
    return forms;
}

Str255 SeparatorRow(const BorderStyle& style) { return EdgeRow(style, style.leftTee, style.bottomTee, style.rightTee); }

RowForms BodyRow(const BorderStyle& style, const BulletinConfig& config, const Str255& line) {
    const std::string_view padding = BodyPadding(line.Length());
    const Str255 frame = AttributeOf(config, config.frameColor);
    const char vertical = style.vertical;
    return RowForms{
        Joined(' ', vertical, ' ', line, padding, vertical), Str255(),
        Joined(' ', frame, vertical, AttributeOf(config, config.textColor), ' ', line, padding, frame, vertical)};
}

namespace {

BodyRowSpans SpansOf(const Str255& head, const Str255& tail) {
    BodyRowSpans spans;
    std::memcpy(spans.head.data(), head.View().data(), head.Length());
    spans.headLength = head.Length();
    const std::string_view padding = BodyPadding(0);
    std::memcpy(spans.trailer.data(), padding.data(), padding.size());
    std::memcpy(spans.trailer.data() + padding.size(), tail.View().data(), tail.Length());
    spans.trailerLength = padding.size() + tail.Length();
    std::memcpy(spans.emptyRow.data(), spans.head.data(), spans.headLength);
    std::memcpy(spans.emptyRow.data() + spans.headLength, spans.trailer.data(), spans.trailerLength);
    return spans;
}

// width bytes from from to each place, read once.
// Up to sixteen bytes, read into a register once and stored to every place.
template <std::size_t width, typename... Places>
[[gnu::always_inline]] inline void MoveShort(const char* from, Places... places) {
    static_assert(width <= 16, "a short move fits in a register");
    char bytes[width];
    std::memcpy(bytes, from, width);
    (std::memcpy(places, bytes, width), ...);
}

template <std::size_t... sixteen, typename... Places>
[[gnu::always_inline]] inline void MoveSixteens(std::index_sequence<sixteen...>, const char* from, Places... places) {
    const auto moveAt = [&](std::size_t offset) { MoveShort<16>(from + offset, (places + offset)...); };
    (moveAt(16 * sixteen), ...);
}

// Past sixteen bytes, a move of sixteens unrolled: held whole, the bytes
// would go through the stack, and a loop would cost its count.
template <std::size_t width, typename... Places>
[[gnu::always_inline]] inline void Move(const char* from, Places... places) {
    if constexpr (width <= 16) {
        MoveShort<width>(from, places...);
    } else {
        static_assert(width % 16 == 0, "a wide move is made of sixteens");
        MoveSixteens(std::make_index_sequence<width / 16>(), from, places...);
    }
}

// size bytes (width <= size <= 2 * width) as two moves of width bytes, one
// from the front and one ending at the end, overlapping.
template <std::size_t width, typename... Places>
inline void MoveEnds(const char* from, std::size_t size, Places... places) {
    Move<width>(from, places...);
    Move<width>(from + size - width, (places + size - width)...);
}

// Copies the piece to each place: a piece of up to 64 bytes as two
// overlapping moves of the widest size that fits, a longer one 32 bytes at a
// time and one move of 32 ending at its end. A row's pieces are short, and a
// string instruction, which the compiler would otherwise choose, costs more
// to start than such a copy takes. Inlined, so that its moves are the
// caller's own instructions.
template <typename... Places>
[[gnu::always_inline]] inline void CopyPiece(std::string_view piece, Places... places) {
    const char* const from = piece.data();
    const std::size_t size = piece.size();
    constexpr std::size_t kWideMove = 32;  // two SSE registers
    if (size > 2 * kWideMove) {
        for (std::size_t done = 0; done + kWideMove < size; done += kWideMove)
            Move<kWideMove>(from + done, (places + done)...);
        Move<kWideMove>(from + size - kWideMove, (places + size - kWideMove)...);
    } else if (size > 32) {
        MoveEnds<32>(from, size, places...);
    } else if (size >= 16) {
        MoveEnds<16>(from, size, places...);
    } else if (size >= 8) {
        MoveEnds<8>(from, size, places...);
    } else if (size >= 4) {
        MoveEnds<4>(from, size, places...);
    } else if (size > 0) {
        ((places[0] = from[0], places[size / 2] = from[size / 2], places[size - 1] = from[size - 1]), ...);
    }
}

// A form's head and trailer for a line of the given length.
inline std::string_view HeadOf(const BodyRowSpans& form) { return {form.head.data(), form.headLength}; }
inline std::string_view TrailerOf(const BodyRowSpans& form, std::size_t lineLength) {
    return std::string_view(form.trailer.data(), form.trailerLength).substr(std::min(lineLength, kBodyTextWidth));
}

// A form whose row is longer than 255 characters, cut there wherever that falls.
std::size_t ComposeCutRow(const BodyRowSpans& form, std::string_view line, char* out) {
    char* at = out;
    char* const end = out + Str255::kMaxLength;
    for (const std::string_view piece : {HeadOf(form), line, TrailerOf(form, line.size())}) {
        const std::size_t taken = std::min(piece.size(), static_cast<std::size_t>(end - at));
        std::memcpy(at, piece.data(), taken);
        at += taken;
    }
    return static_cast<std::size_t>(at - out);
}

// A form's tail after a line longer than its blanks, at each of its places:
// as one move of the longest tail where that stays in the row's room, the
// bytes past the tail being past the row. Gain: 334 instructions a body line
// of the 0-200-character text against 358 with the tail copied by its
// length, the same time for a thousand rows composed alone.
template <typename... Places>
[[gnu::always_inline]] inline void PutTail(const BodyRowSpans& form, std::size_t lineLength, Places... places) {
    static_assert(kBodyTextWidth + BodyRowSpans::kMaxTail <= std::tuple_size_v<decltype(form.trailer)>,
                  "the longest tail is read from the trailer");
    if (form.headLength + lineLength + BodyRowSpans::kMaxTail <= Str255::kMaxLength) {
        Move<BodyRowSpans::kMaxTail>(form.trailer.data() + kBodyTextWidth, (places + form.headLength + lineLength)...);
        return;
    }
    CopyPiece(TrailerOf(form, kBodyTextWidth), (places + form.headLength + lineLength)...);
}

// The plain form of an empty line is a standard row: a blank, a Vertical, a
// blank, 75 blanks and a Vertical.
constexpr std::size_t kPlainRowBlock = 80;
static_assert(kPlainRowBlock >= kRowLength && kPlainRowBlock <= Str255::kMaxLength,
              "the plain row of an empty line fits in its block, and the block in a row's room");
static_assert(BodyRowSpans::kEmptyRowBlock <= Str255::kMaxLength, "the colour row's block fits in a row's room");

}  // namespace

BodyRowLayout BodyRowLayoutOf(const BorderStyle& style, const BulletinConfig& config) {
    const Str255 frame = AttributeOf(config, config.frameColor);
    const char vertical = style.vertical;
    BodyRowLayout layout{
        SpansOf(Joined(' ', vertical, ' '), Joined(vertical)),
        SpansOf(Joined(' ', frame, vertical, AttributeOf(config, config.textColor), ' '), Joined(frame, vertical))};
    // The colour form is the longer: its head and tail hold the plain form's and the colour sequences.
    const std::size_t around = layout.color.headLength + layout.color.trailerLength - kBodyTextWidth;
    layout.longestFitting = Str255::kMaxLength - std::min(around, Str255::kMaxLength);
    return layout;
}

// The pipeline's way to BodyRow's forms (ComposeBodyInPlace.EqualsBodyRow
// and the body_row fuzz target hold them equal). Gain: a thousand rows in
// 29 us against 345 us made by BodyRow and copied (pipeline_bench's
// BM_BodyRows*), 0.085 the time. The empty line's row moved as a block,
// against its head, line and trailer each copied: 276 instructions a body
// line of the pipeline against 341 (60 characters; 0-200 characters 393
// against 456), for 1.08 the time of a thousand rows composed alone, which
// store more bytes, and no change in the pipeline's time.
BodyRowLengths ComposeBodyRows(const BodyRowLayout& layout, std::string_view line, BodyRowPlaces at) {
    line = line.substr(0, Str255::kMaxLength);
    if (line.size() > layout.longestFitting) [[unlikely]] {
        const std::size_t plainLength = ComposeCutRow(layout.plain, line, at.plain);
        std::memcpy(at.mono, at.plain, plainLength);
        return {plainLength, ComposeCutRow(layout.color, line, at.color)};
    }
    // Every row of a line that fits: the row of an empty line moved as a
    // block, the line written over its blanks, read once for the three
    // places it goes, and a line longer than the blanks followed by the tail.
    Move<kPlainRowBlock>(layout.plain.emptyRow.data(), at.plain, at.mono);
    Move<BodyRowSpans::kEmptyRowBlock>(layout.color.emptyRow.data(), at.color);
    CopyPiece(line, at.plain + layout.plain.headLength, at.mono + layout.plain.headLength,
              at.color + layout.color.headLength);
    std::size_t past = 0;  // the line's characters past the blanks
    if (line.size() > kBodyTextWidth) {
        PutTail(layout.plain, line.size(), at.plain, at.mono);
        PutTail(layout.color, line.size(), at.color);
        past = line.size() - kBodyTextWidth;
    }
    return {layout.plain.headLength + layout.plain.trailerLength + past,
            layout.color.headLength + layout.color.trailerLength + past};
}

RowForms SysopRow(const BorderStyle& style, const BulletinConfig& config) {
    return FooterRow(style, config, config.sysopName + ", SysOp");
}

RowForms BoardRow(const BorderStyle& style, const BulletinConfig& config) {
    return FooterRow(style, config, config.boardName);
}

RowForms BottomBorder(const BorderStyle& style, const BulletinConfig& config) {
    Str255 row = PadRight(CenterText(ProgramBanner()), kBeforeRightCorner);
    row.Set(2, style.bottomLeft);
    row += style.bottomRight;
    // The tees stand just outside the banner, where the tab hangs down.
    std::size_t pos = kLeftTeeSearchStart;
    while (row.At(pos) == ' ') ++pos;
    row.Set(pos - 1, style.topTee);
    pos = kBeforeRightCorner;
    while (row.At(pos) == ' ') --pos;
    row.Set(pos + 1, style.topTee);
    for (pos = 3; pos <= kBeforeRightCorner; ++pos) {
        if (row.At(pos) != style.topTee) row.Set(pos, style.horizontal);
    }

    RowForms forms;
    forms.plain = row;
    forms.color = AttributeOf(config, config.frameColor) + row;
    return forms;
}

RowForms BannerRow(const BorderStyle& style, const BulletinConfig& config) {
    RowForms forms;
    forms.plain = BannerInFrame(style);
    // The first Vertical keeps the frame colour still in force from the bottom border.
    const Str255 colored =
        ColorVerticals(forms.plain, style.vertical, Str255(), AttributeOf(config, config.highlightColor));
    const std::size_t last = colored.View().rfind(style.vertical);
    forms.color = colored.Prefix(last) + AttributeOf(config, config.frameColor) + style.vertical;
    return forms;
}

Str255 UnderBannerRow(const BorderStyle& style) {
    Str255 row = BannerInFrame(style);
    for (std::size_t pos = 1; pos <= row.Length(); ++pos) {
        if (row.At(pos) != ' ') row.Set(pos, style.horizontal);
    }
    std::size_t pos = 1;
    while (pos < row.Length() && row.At(pos) == ' ') ++pos;
    row.Set(pos, style.bottomLeft);
    pos = row.Length();
    while (pos > 0 && row.At(pos) != style.horizontal) --pos;
    row.Set(pos, style.bottomRight);
    return row;
}

// The scroll-stop line is the bulletin files' alone: the run never sends it to
// the preview, as the DOS program did not.
RowForms ScrollStopLine(const BulletinConfig& config) {
    RowForms forms;
    forms.plain = config.scrollStopText;
    forms.color = AttributeOf(config, config.highlightColor) + config.scrollStopText;
    return forms;
}

Str255 ProgramBanner() {
    Str255 banner(kProgramTitle);
    banner.Set(kProgramName.size() + 1, kHardSpace);  // the blank between the name and the version
    return banner;
}
