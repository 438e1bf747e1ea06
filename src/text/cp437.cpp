// Code page 437: the glyph of every character, as UTF-8 for the host
// terminal; the UTF-8 decoder; and what the characters of a UTF-8 file become
// in code page 437. Both directions come from the one glyph table below.
#include <algorithm>
#include <array>

#include "text/text.h"
#include "text_private.h"

namespace {

// The glyph of every code page 437 character as a PC text screen shows it
// (and as the standard table decodes 20h-7Eh and 80h-FFh; 255 is the no-break
// space).
constexpr std::array<char32_t, 256> kGlyphs = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A,
    0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190,
    0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029,
    0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045,
    0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061,
    0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D,
    0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C,
    0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564,
    0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

struct Utf8Glyph {
    char bytes[4];
    std::uint8_t size;
};

constexpr Utf8Glyph EncodeUtf8(char32_t point) {
    if (point < 0x80) return {{static_cast<char>(point), 0, 0, 0}, 1};
    if (point < 0x800)
        return {{static_cast<char>(0xC0 | (point >> 6)), static_cast<char>(0x80 | (point & 0x3F)), 0, 0}, 2};
    return {{static_cast<char>(0xE0 | (point >> 12)), static_cast<char>(0x80 | ((point >> 6) & 0x3F)),
             static_cast<char>(0x80 | (point & 0x3F)), 0},
            3};
}

// The terminal shows character 0 and the no-break space as plain blanks.
constexpr std::array<Utf8Glyph, 256> MakeUtf8Table() {
    std::array<Utf8Glyph, 256> table{};
    for (std::size_t i = 0; i < 256; ++i) {
        const char32_t glyph = kGlyphs[i];
        table[i] = EncodeUtf8(glyph == 0x0000 || glyph == 0x00A0 ? U' ' : glyph);
    }
    return table;
}

constexpr std::array<Utf8Glyph, 256> kUtf8 = MakeUtf8Table();

// What the lead byte of a multi-byte UTF-8 sequence says: the sequence's
// length (0: no lead byte), its own bits of the code point, and the range of
// the second byte; the ranges leave out overlong forms, surrogates and
// everything above U+10FFFF, so that a valid beginning is a well-formed one.
struct Utf8Lead {
    std::size_t length;
    std::int32_t payload;
    unsigned char secondLow;
    unsigned char secondHigh;
};

constexpr unsigned char kContinuationLow = 0x80;
constexpr unsigned char kContinuationHigh = 0xBF;

Utf8Lead LeadOf(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {2, lead & 0x1F, kContinuationLow, kContinuationHigh};
    if (lead == 0xE0) return {3, 0, 0xA0, kContinuationHigh};
    if (lead == 0xED) return {3, 0x0D, kContinuationLow, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {3, lead & 0x0F, kContinuationLow, kContinuationHigh};
    if (lead == 0xF0) return {4, 0, 0x90, kContinuationHigh};
    if (lead >= 0xF1 && lead <= 0xF3) return {4, lead & 0x07, kContinuationLow, kContinuationHigh};
    if (lead == 0xF4) return {4, 4, kContinuationLow, 0x8F};
    return {0, 0, 0, 0};
}

// A text a character becomes: one code page 437 byte or a short stand-in.
struct Replacement {
    char32_t codePoint;
    std::string_view text;
};

// Characters without a glyph in the code page, and their stand-ins.
constexpr Replacement kPunctuation[] = {
    {0x2018, "'"},    {0x2019, "'"},   {0x201A, "'"},   {0x201B, "'"},   {0x2032, "'"},  {0x201C, "\""},
    {0x201D, "\""},   {0x201E, "\""},  {0x201F, "\""},  {0x2033, "\""},  {0x2010, "-"},  {0x2011, "-"},
    {0x2012, "-"},    {0x2013, "-"},   {0x2014, "-"},   {0x2015, "-"},   {0x2212, "-"},  {0x2026, "..."},
    {0x2022, "\xF9"}, {0x20AC, "EUR"}, {0x00A9, "(C)"}, {0x00AE, "(R)"}, {0x2122, "TM"}, {0x00D7, "x"},
};

// The Latin letters of U+00C0-U+017F that the code page lacks: the ASCII
// letter each one's canonical decomposition starts with, then the letters
// that have no canonical decomposition.
constexpr Replacement kLatinLetters[] = {
    {0x00C0, "A"}, {0x00C1, "A"},  {0x00C2, "A"},  {0x00C3, "A"}, {0x00C8, "E"},  {0x00CA, "E"},  {0x00CB, "E"},
    {0x00CC, "I"}, {0x00CD, "I"},  {0x00CE, "I"},  {0x00CF, "I"}, {0x00D2, "O"},  {0x00D3, "O"},  {0x00D4, "O"},
    {0x00D5, "O"}, {0x00D9, "U"},  {0x00DA, "U"},  {0x00DB, "U"}, {0x00DD, "Y"},  {0x00E3, "a"},  {0x00F5, "o"},
    {0x00FD, "y"}, {0x0100, "A"},  {0x0101, "a"},  {0x0102, "A"}, {0x0103, "a"},  {0x0104, "A"},  {0x0105, "a"},
    {0x0106, "C"}, {0x0107, "c"},  {0x0108, "C"},  {0x0109, "c"}, {0x010A, "C"},  {0x010B, "c"},  {0x010C, "C"},
    {0x010D, "c"}, {0x010E, "D"},  {0x010F, "d"},  {0x0112, "E"}, {0x0113, "e"},  {0x0114, "E"},  {0x0115, "e"},
    {0x0116, "E"}, {0x0117, "e"},  {0x0118, "E"},  {0x0119, "e"}, {0x011A, "E"},  {0x011B, "e"},  {0x011C, "G"},
    {0x011D, "g"}, {0x011E, "G"},  {0x011F, "g"},  {0x0120, "G"}, {0x0121, "g"},  {0x0122, "G"},  {0x0123, "g"},
    {0x0124, "H"}, {0x0125, "h"},  {0x0128, "I"},  {0x0129, "i"}, {0x012A, "I"},  {0x012B, "i"},  {0x012C, "I"},
    {0x012D, "i"}, {0x012E, "I"},  {0x012F, "i"},  {0x0130, "I"}, {0x0134, "J"},  {0x0135, "j"},  {0x0136, "K"},
    {0x0137, "k"}, {0x0139, "L"},  {0x013A, "l"},  {0x013B, "L"}, {0x013C, "l"},  {0x013D, "L"},  {0x013E, "l"},
    {0x0143, "N"}, {0x0144, "n"},  {0x0145, "N"},  {0x0146, "n"}, {0x0147, "N"},  {0x0148, "n"},  {0x014C, "O"},
    {0x014D, "o"}, {0x014E, "O"},  {0x014F, "o"},  {0x0150, "O"}, {0x0151, "o"},  {0x0154, "R"},  {0x0155, "r"},
    {0x0156, "R"}, {0x0157, "r"},  {0x0158, "R"},  {0x0159, "r"}, {0x015A, "S"},  {0x015B, "s"},  {0x015C, "S"},
    {0x015D, "s"}, {0x015E, "S"},  {0x015F, "s"},  {0x0160, "S"}, {0x0161, "s"},  {0x0162, "T"},  {0x0163, "t"},
    {0x0164, "T"}, {0x0165, "t"},  {0x0168, "U"},  {0x0169, "u"}, {0x016A, "U"},  {0x016B, "u"},  {0x016C, "U"},
    {0x016D, "u"}, {0x016E, "U"},  {0x016F, "u"},  {0x0170, "U"}, {0x0171, "u"},  {0x0172, "U"},  {0x0173, "u"},
    {0x0174, "W"}, {0x0175, "w"},  {0x0176, "Y"},  {0x0177, "y"}, {0x0178, "Y"},  {0x0179, "Z"},  {0x017A, "z"},
    {0x017B, "Z"}, {0x017C, "z"},  {0x017D, "Z"},  {0x017E, "z"}, {0x00D0, "D"},  {0x00F0, "d"},  {0x00D8, "O"},
    {0x00F8, "o"}, {0x00DE, "TH"}, {0x00FE, "th"}, {0x0110, "D"}, {0x0111, "d"},  {0x0126, "H"},  {0x0127, "h"},
    {0x0131, "i"}, {0x0132, "IJ"}, {0x0133, "ij"}, {0x0138, "k"}, {0x013F, "L"},  {0x0140, "l"},  {0x0141, "L"},
    {0x0142, "l"}, {0x0149, "'n"}, {0x014A, "N"},  {0x014B, "n"}, {0x0152, "OE"}, {0x0153, "oe"}, {0x0166, "T"},
    {0x0167, "t"}, {0x017F, "s"},
};

// Every code page 437 byte as a text of its own, for the forms to point into.
constexpr std::array<char, 256> MakeBytes() {
    std::array<char, 256> bytes{};
    for (std::size_t i = 0; i < 256; ++i) bytes[i] = static_cast<char>(i);
    return bytes;
}
constexpr std::array<char, 256> kBytes = MakeBytes();

// The bytes 80h-FFh are the characters above U+007F that have a glyph the
// file may carry (20h-7Eh are ASCII itself; 01h-1Fh and 7Fh are control bytes).
constexpr std::size_t kFirstHighByte = 0x80;
constexpr std::size_t kGlyphForms = 256 - kFirstHighByte;
constexpr std::size_t kFormCount = kGlyphForms + std::size(kPunctuation) + std::size(kLatinLetters);

// Every character above U+007F that has a form, in code point order: the
// glyphs of the table above, then the stand-ins.
constexpr std::array<Replacement, kFormCount> MakeForms() {
    std::array<Replacement, kFormCount> forms{};
    std::size_t count = 0;
    for (std::size_t byte = kFirstHighByte; byte < 256; ++byte)
        forms[count++] = {kGlyphs[byte], std::string_view(kBytes.data() + byte, 1)};
    for (const Replacement& stand : kPunctuation) forms[count++] = stand;
    for (const Replacement& stand : kLatinLetters) forms[count++] = stand;
    std::sort(forms.begin(), forms.end(),
              [](const Replacement& a, const Replacement& b) { return a.codePoint < b.codePoint; });
    return forms;
}
constexpr std::array<Replacement, kFormCount> kForms = MakeForms();

// A stand-in never gives a character a second form, so the glyph table and
// the stand-ins cannot disagree; and no form carries a control byte.
constexpr bool FormsAreSound() {
    for (std::size_t i = 0; i < kForms.size(); ++i) {
        if (kForms[i].codePoint < 0x80) return false;
        if (i > 0 && kForms[i - 1].codePoint == kForms[i].codePoint) return false;
        for (const char c : kForms[i].text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == kDelete) return false;
        }
    }
    return true;
}
static_assert(FormsAreSound(), "one form for each character, and no control byte in any");

// The forms' code points alone, searched in a fraction of the memory.
constexpr std::array<char32_t, kFormCount> MakeFormPoints() {
    std::array<char32_t, kFormCount> points{};
    for (std::size_t i = 0; i < kFormCount; ++i) points[i] = kForms[i].codePoint;
    return points;
}
constexpr std::array<char32_t, kFormCount> kFormPoints = MakeFormPoints();

constexpr char32_t kFirstCombiningMark = 0x0300;
constexpr char32_t kLastCombiningMark = 0x036F;
constexpr std::string_view kNoForm(&kNoFormMark, 1);

// The form of a character past the direct table's end, searched for.
std::string_view SearchedForm(char32_t codePoint) {
    const auto found = std::lower_bound(kFormPoints.begin(), kFormPoints.end(), codePoint);
    if (found == kFormPoints.end() || *found != codePoint) return kNoForm;
    return kForms[static_cast<std::size_t>(found - kFormPoints.begin())].text;
}

// A form's entry of the direct table (a longer form than an entry holds
// fails the build below, not here).
constexpr DirectForm DirectFormOf(std::string_view form) {
    DirectForm entry{static_cast<std::uint8_t>(form.size()), {}};
    for (std::size_t i = 0; i < std::min(form.size(), kLongestForm); ++i) entry.text[i] = form[i];
    if (form == kNoForm) entry.text.back() = kNoFormSign;
    return entry;
}

// Every character without a form, the combining marks dropped, then the
// forms written in: the same answers as the search, in few enough steps for
// the compiler to work out.
constexpr DirectForms MakeDirectForms() {
    DirectForms direct{};
    const DirectForm none = DirectFormOf(kNoForm);
    for (DirectForm& entry : direct) entry = none;
    for (char32_t point = kFirstCombiningMark; point <= kLastCombiningMark; ++point) direct[point - 0x80] = {};
    for (const Replacement& form : kForms)
        if (form.codePoint < kDirectEnd) direct[form.codePoint - 0x80] = DirectFormOf(form.text);
    return direct;
}
static_assert(std::all_of(kForms.begin(), kForms.end(),
                          [](const Replacement& form) { return form.text.size() <= kLongestForm; }),
              "a character's form (a stand-in, a transliteration) is at most kLongestForm (3) characters, the "
              "limit set in text/text_private.h: a direct table entry is its size and three characters, one word");
static_assert(std::all_of(kForms.begin(), kForms.end(),
                          [](const Replacement& form) {
                              return (form.text.size() < kLongestForm || (form.text.back() & kNoFormSign) == 0) &&
                                     form.text.find(kNoFormMark) == std::string_view::npos;
                          }),
              "no form holds the no-form mark, and a form of kLongestForm characters has no high bit in its "
              "last, so that the UTF-8 reader counts the characters without a form by their marks");

// Whether each form of first to last is at most size characters.
constexpr bool FormsAtMost(const DirectForms& direct, char32_t first, char32_t last, std::size_t size) {
    for (char32_t point = first; point <= last; ++point)
        if (direct[point - 0x80].size > size) return false;
    return true;
}

}  // namespace

constexpr DirectForms kDirectForms = MakeDirectForms();
static_assert(FormsAtMost(kDirectForms, 0x00C0, 0x00FF, 2) && FormsAtMost(kDirectForms, 0x2000, 0x203F, 3),
              "the accented letters' forms are no longer than their two bytes and those of U+2000-U+203F than "
              "their three, which the UTF-8 reader takes without a look at the line's room (TakeUtf8Stop)");

std::string_view GlyphUtf8(std::uint8_t character) { return {kUtf8[character].bytes, kUtf8[character].size}; }

int Cp437FromUnicode(char32_t codePoint) {
    // 0 and 255 draw as blanks; the blank itself is 32.
    for (int character = 1; character < 255; ++character)
        if (kGlyphs[static_cast<std::size_t>(character)] == codePoint) return character;
    return -1;
}

Utf8Char NextUtf8(std::string_view text) {
    if (text.empty()) return {};
    const auto lead = static_cast<unsigned char>(text.front());
    if (lead < 0x80) return {lead, 1};
    const Utf8Lead form = LeadOf(lead);
    if (form.length == 0) return {};
    std::int32_t point = form.payload;
    for (std::size_t i = 1; i < form.length; ++i) {
        if (i == text.size()) return {-1, 1, true};
        const auto next = static_cast<unsigned char>(text[i]);
        const unsigned char low = i == 1 ? form.secondLow : kContinuationLow;
        const unsigned char high = i == 1 ? form.secondHigh : kContinuationHigh;
        if (next < low || next > high) return {};
        point = (point << 6) | (next & 0x3F);
    }
    return {point, static_cast<std::uint8_t>(form.length)};
}

std::string_view Cp437Form(char32_t codePoint) {
    if (codePoint < 0x80) return std::string_view(kBytes.data() + codePoint, 1);
    if (codePoint >= kDirectEnd) return SearchedForm(codePoint);
    const DirectForm& form = kDirectForms[codePoint - 0x80];
    return {form.text.data(), form.size};
}
