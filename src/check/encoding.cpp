// UTF-8 in a file that callers take as code page 437, decided as the text
// reader decides it. Code page 437 art whose bytes only happen to pair as
// UTF-8 (the shades and blocks: DB B1, "█▒", reads as an Arabic digit) is
// not flagged: it takes a character that code page 437 has, or one of three
// or four bytes, to show that a Linux editor wrote the file.
#include "check_private.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool HasCp437Form(char32_t codePoint) {
    const std::string_view form = Cp437Form(codePoint);
    return !form.empty() && form != std::string_view(&kNoFormMark, 1);
}

// What callers' terminals show of bytes: their code page 437 glyphs.
std::string Glyphs(std::string_view bytes) {
    std::string shown;
    for (const char byte : bytes) shown += GlyphUtf8(static_cast<std::uint8_t>(byte));
    return shown;
}

std::string HexBytes(std::string_view bytes) {
    std::string shown;
    for (const char byte : bytes) {
        if (!shown.empty()) shown += ' ';
        shown += HexByte(static_cast<std::uint8_t>(byte)).substr(0, 2);
    }
    return shown;
}

// The first character above U+007F that shows the window is UTF-8 written
// as such: one code page 437 has a form for, else the first of three or
// four bytes; npos when there is none.
struct Example {
    std::size_t at = std::string_view::npos;
    std::size_t length = 0;
    bool hasForm = false;
};
Example FirstExample(std::string_view window) {
    Example example;
    for (std::size_t at = 0; at < window.size();) {
        if (static_cast<unsigned char>(window[at]) < 0x80) {
            ++at;
            continue;
        }
        const Utf8Char next = NextUtf8(window.substr(at));
        if (next.codePoint < 0) break;  // cut by the window's end
        if (HasCp437Form(static_cast<char32_t>(next.codePoint))) return {at, next.length, true};
        if (next.length > 2 && example.at == std::string_view::npos) example = {at, next.length, false};
        at += next.length;
    }
    return example;
}

}  // namespace

Position PositionIn(std::string_view bytes, std::size_t offset) {
    Position position{1, 1};
    for (std::size_t at = 0; at < offset; ++at) {
        const char byte = bytes[at];
        const bool ends =
            byte == kLineFeed || (byte == kReturn && (at + 1 >= bytes.size() || bytes[at + 1] != kLineFeed));
        if (ends) position = {position.line + 1, 1};
        else ++position.column;
    }
    return position;
}

void CheckEncoding(FindingList& findings, std::string_view start) {
    if (!StartIsUtf8(start)) return;
    constexpr std::string_view kAdvice =
        ": make the bulletin from the text with placardsmith, or convert the file with iconv -f UTF-8 -t CP437";
    if (start.starts_with(kByteOrderMark)) {
        Report(findings, FindingKind::Encoding, Severity::Warning, {1, 1}, [&] {
            return "the file starts with the UTF-8 byte-order mark, which callers' code page 437 terminals show as " +
                   Glyphs(kByteOrderMark) + ", and is UTF-8" + std::string(kAdvice);
        });
        return;
    }
    const std::string_view window = start.substr(0, start.find(static_cast<char>(kCtrlZ)));
    const Example example = FirstExample(window);
    if (example.at == std::string_view::npos) return;
    const std::string_view character = window.substr(example.at, example.length);
    Report(findings, FindingKind::Encoding, Severity::Warning, PositionIn(window, example.at), [&] {
        const std::string shown = example.hasForm ? "\"" + std::string(character) + "\", " : "";
        return "the file is UTF-8 (" + shown + HexBytes(character) +
               ", is one of its characters), but callers' terminals take it as code page 437 and show " +
               Glyphs(character) + std::string(kAdvice);
    });
}
