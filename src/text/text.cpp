// Bounded texts, centring and padding, the date and time texts and the
// bulletin's ANSI attribute sequences.
#include "text/text.h"

#include <algorithm>
#include <iterator>

Str255::Str255(std::string_view text) {
    length = static_cast<std::uint8_t>(std::min(text.size(), kMaxLength));
    std::copy_n(text.data(), length, chars.data());
}

char Str255::At(std::size_t pos) const { return pos >= 1 && pos <= length ? chars[pos - 1] : '\0'; }

void Str255::Set(std::size_t pos, char c) {
    if (pos >= 1 && pos <= length) chars[pos - 1] = c;
}

Str255 Str255::Prefix(std::size_t count) const { return Str255(View().substr(0, count)); }

Str255& Str255::operator+=(std::string_view tail) {
    const std::size_t room = kMaxLength - length;
    const std::size_t taken = std::min(room, tail.size());
    std::copy_n(tail.data(), taken, chars.data() + length);
    length = static_cast<std::uint8_t>(length + taken);
    return *this;
}

Str255 operator+(Str255 head, const Str255& tail) { return head += tail; }
Str255 operator+(Str255 head, std::string_view tail) { return head += tail; }
Str255 operator+(Str255 head, const char* tail) { return head += std::string_view(tail); }
Str255 operator+(Str255 head, char c) { return head += c; }

Str255 Repeat(char character, std::size_t count) {
    std::array<char, Str255::kMaxLength> run;
    run.fill(character);
    return Str255(std::string_view(run.data(), std::min(count, run.size())));
}

Str255 CenterText(const Str255& text) {
    const int blanks = kCenterColumn - static_cast<int>(text.Length()) / 2;
    return blanks >= 1 ? Repeat(' ', static_cast<std::size_t>(blanks)) + text : text;
}

Str255 PadRight(const Str255& text, int width) {
    const int missing = width - static_cast<int>(text.Length());
    return missing > 0 ? text + Repeat(' ', static_cast<std::size_t>(missing)) : text;
}

Str255 ZeroPad(std::uint16_t n, int width) {
    const Str255 digits(std::to_string(n));
    const int missing = width - static_cast<int>(digits.Length());
    return missing > 0 ? Repeat('0', static_cast<std::size_t>(missing)) + digits : digits;
}

std::optional<DateForm> DateFormNamed(std::string_view name) {
    for (std::size_t form = 0; form < kDateFormNames.size(); ++form)
        if (name == kDateFormNames[form]) return static_cast<DateForm>(form);
    return std::nullopt;
}

// The form's pattern with YYYY, MM and DD replaced by the year, month and
// day, each zero-padded to its width; the other characters as they stand.
Str255 DateTextOf(const std::tm& when, DateForm form) {
    const std::string_view pattern = kDateFormNames[static_cast<std::size_t>(form)];
    const struct {
        std::string_view field;
        int value;
    } fields[] = {{"YYYY", when.tm_year + 1900}, {"MM", when.tm_mon + 1}, {"DD", when.tm_mday}};
    Str255 text;
    for (std::size_t at = 0; at < pattern.size();) {
        const auto field = std::find_if(std::begin(fields), std::end(fields),
                                        [&](const auto& f) { return pattern.substr(at, f.field.size()) == f.field; });
        if (field == std::end(fields)) {
            text += pattern[at++];
            continue;
        }
        text += ZeroPad(static_cast<std::uint16_t>(field->value), static_cast<int>(field->field.size()));
        at += field->field.size();
    }
    return text;
}

Str255 TimeTextOf(const std::tm& when) {
    return ZeroPad(static_cast<std::uint16_t>(when.tm_hour), 2) + ":" +
           ZeroPad(static_cast<std::uint16_t>(when.tm_min), 2) + ":" +
           ZeroPad(static_cast<std::uint16_t>(when.tm_sec), 2);
}

char UpperCase(char character) {
    return character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A') : character;
}

// The bytes are the bulletin's and fixed: reset or blink first, then the
// background, then the foreground with its bold for the bright colours.
Str255 AnsiAttr(ScreenAttribute attribute) {
    const bool blink = attribute >= 0x80;
    const int background = (attribute >> 4) & 0x07;
    const int foreground = attribute & 0x0F;
    Str255 sequence = Str255("\x1b[") + (blink ? "5;" : "0;");
    sequence += '4';
    sequence += kAnsiColorDigit[static_cast<std::size_t>(background)];
    sequence += ';';
    if (foreground >= 8) sequence += std::string_view("1;");
    sequence += '3';
    sequence += kAnsiColorDigit[static_cast<std::size_t>(foreground & 0x07)];
    return sequence + 'm';
}

namespace {

// The C1 controls, 80h-9Fh: a terminal that takes 8-bit controls acts on the
// raw bytes, and one that reads UTF-8 on the characters U+0080-U+009F.
bool IsC1Control(std::int32_t code) { return code >= 0x80 && code <= 0x9F; }

}  // namespace

std::string PrintableName(std::string_view name) {
    std::string shown;
    shown.reserve(name.size());
    while (!name.empty()) {
        const Utf8Char next = NextUtf8(name);
        const auto byte = static_cast<unsigned char>(name.front());
        // A byte outside a well-formed character is judged as the byte it is.
        const std::int32_t code = next.codePoint >= 0 ? next.codePoint : byte;
        const bool control = code < 0x20 || code == kDelete || IsC1Control(code);
        const std::size_t length = next.codePoint >= 0 ? next.length : 1;
        if (control) shown += '?';
        else shown.append(name.substr(0, length));
        name.remove_prefix(length);
    }
    return shown;
}
