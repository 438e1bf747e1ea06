// The text layer's own parts, shared by its files: the direct table of the
// forms that UTF-8 characters take in code page 437.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The forms of U+0080 to U+25FF (Latin letters to box drawing, what a text
// is mostly made of), looked up at once instead of searched: each form is at
// most three characters (none for a combining mark, kNoFormMark for a
// character without one). Cp437Form gives the same forms for every character.
inline constexpr char32_t kDirectEnd = 0x2600;
// The limit of every character's form (a stand-in, a transliteration): an
// entry is its size and this many characters, read by the UTF-8 reader as
// one word; the build fails on a longer form in the tables of cp437.cpp.
inline constexpr std::size_t kLongestForm = 3;
struct DirectForm {
    std::uint8_t size;
    std::array<char, kLongestForm> text;
};
// The entry of a character without a form holds kNoFormSign in its unused
// last byte, where no form of three characters has its high bit: the UTF-8
// reader tells such entries by that bit alone.
inline constexpr char kNoFormSign = '\x80';
using DirectForms = std::array<DirectForm, kDirectEnd - 0x80>;
extern const DirectForms kDirectForms;
