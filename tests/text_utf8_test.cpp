// Linux text: the line ends a file's first CR or LF decides, UTF-8 found and
// converted to code page 437, tabs expanded, and the 255-character cut after
// both.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "text/text.h"

namespace {

std::vector<std::string> ReadAll(TextReader& reader) {
    std::vector<std::string> lines;
    Str255 line;
    ReadStatus status;
    while ((status = NextTextLine(reader, line)) == ReadStatus::Line) lines.push_back(line.ToString());
    EXPECT_EQ(status, ReadStatus::End);
    EXPECT_EQ(NextTextLine(reader, line), ReadStatus::End) << "past the end";
    return lines;
}

// The same bytes through a file, which the reader takes in 64 KiB reads.
std::vector<std::string> ReadAllFromFile(const std::string& text, ReadRules rules) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("placard-utf8-" + std::to_string(getpid()));
    std::ofstream(path, std::ios::binary) << text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    TextReader reader = ReaderForFile(fd, rules);
    const std::vector<std::string> lines = ReadAll(reader);
    EXPECT_EQ(close(fd), 0);
    std::filesystem::remove(path);
    return lines;
}

// The lines as views, of the reader's buffer or of the scratch line.
std::vector<std::string> ReadAllViews(TextReader& reader) {
    std::vector<std::string> lines;
    Str255 scratch;
    std::string_view line;
    ReadStatus status;
    while ((status = NextTextLineView(reader, scratch, line)) == ReadStatus::Line) lines.emplace_back(line);
    EXPECT_EQ(status, ReadStatus::End);
    return lines;
}

// The lines whole, their pieces joined, as a flowed text is read.
std::vector<std::string> ReadAllPieces(TextReader& reader) {
    std::vector<std::string> lines;
    std::string_view piece;
    std::string line;
    ReadStatus status;
    while ((status = NextTextPiece(reader, piece)) == ReadStatus::Line) {
        line += piece;
        if (reader.lineGoesOn) continue;
        lines.push_back(line);
        line.clear();
    }
    EXPECT_EQ(status, ReadStatus::End);
    EXPECT_TRUE(line.empty()) << "the text ends after the last piece of its last line";
    return lines;
}

std::vector<std::string> CutTo255(std::vector<std::string> lines) {
    for (std::string& line : lines) line.resize(std::min<std::size_t>(line.size(), 255));
    return lines;
}

std::vector<std::string> ReadBoth(const std::string& text, ReadRules rules) {
    TextReader reader = ReaderForText(text, rules);
    const std::vector<std::string> lines = ReadAll(reader);
    EXPECT_EQ(ReadAllFromFile(text, rules), lines) << "the file reads as the text in memory";
    TextReader viewReader = ReaderForText(text, rules);
    EXPECT_EQ(ReadAllViews(viewReader), lines) << "the lines read as views are the same";
    TextReader pieceReader = ReaderForText(text, rules);
    EXPECT_EQ(CutTo255(ReadAllPieces(pieceReader)), lines) << "the lines read by pieces are the same, whole";
    return lines;
}

constexpr ReadRules kTextFile{TextEncoding::Detect, true};
constexpr ReadRules kConfigFile{TextEncoding::Detect, false};
constexpr ReadRules kCp437TextFile{TextEncoding::Cp437, true};

const std::string kBom = "\xEF\xBB\xBF";
const std::string kEAcute = "\xC3\xA9";        // é, 82h in code page 437
const std::string kEllipsis = "\xE2\x80\xA6";  // …, three dots

std::string Repeated(const std::string& text, int count) {
    std::string all;
    for (int i = 0; i < count; ++i) all += text;
    return all;
}

struct ReaderCase {
    const char* what;
    std::string text;
    ReadRules rules;
    std::vector<std::string> lines;
};

TEST(TextReaderRules, LinesOfFilesOfEveryKind) {
    const std::string a254(254, 'a');
    const std::vector<ReaderCase> cases = {
        {"CR LF", "a\r\nb\r\n", kTextFile, {"a", "b"}},
        {"LF", "a\nb\n", kTextFile, {"a", "b"}},
        {"lone CR", "a\rb\r", kTextFile, {"a", "b"}},
        {"Unix: LF, CR LF, CR, LF CR", "a\nb\r\nc\rd\n\re", kTextFile, {"a", "b", "c", "d", "", "e"}},
        {"DOS: a lone LF is a character", "a\r\nb\nc\r\n", kTextFile, {"a", "b\nc"}},
        {"no line end", "abc", kTextFile, {"abc"}},
        {"Ctrl-Z ends a Unix file",
         "a\nb\x1a"
         "c\n",
         kTextFile,
         {"a", "b"}},
        {"Ctrl-Z before any line end", "ab\x1a\ncd\n", kTextFile, {"ab"}},
        {"only the mark", kBom, kTextFile, {}},
        {"the mark, ASCII after it", kBom + "abc\n", kTextFile, {"abc"}},
        {"the mark, UTF-8 after it", kBom + "caf" + kEAcute + "\r\n", kTextFile, {"caf\x82"}},
        {"the mark, a stray byte after it", kBom + "\xE9t" + kEAcute + "\n", kTextFile, {"\xE9t\x82"}},
        {"UTF-8 without the mark", "caf" + kEAcute + "\n", kTextFile, {"caf\x82"}},
        {"code page 437 that is not UTF-8", "\xC9\xCD\xBB\r\n\x82t\x82\r\n", kTextFile, {"\xC9\xCD\xBB", "\x82t\x82"}},
        {"\xCD\xBB pairs into UTF-8", "\xCD\xBB\r\n", kTextFile, {"?"}},
        {"Cp437 takes the bytes", "\xCD\xBB\r\n", kCp437TextFile, {"\xCD\xBB"}},
        {"Cp437 takes the mark as bytes", kBom + "x\n", kCp437TextFile, {kBom + "x"}},
        {"Cp437 keeps Unix lines and tabs", "a\tb\nc", kCp437TextFile, {"a       b", "c"}},
        {"tab at the start", "\tx\n", kTextFile, {"        x"}},
        {"tab to the next stop", "abc\tx\n", kTextFile, {"abc     x"}},
        {"tab at a stop", "abcdefgh\tx\n", kTextFile, {"abcdefgh        x"}},
        {"tab after a converted ellipsis", kEllipsis + "\tx\n", kTextFile, {"...     x"}},
        {"tab after an ESC in code page 437", "\x1b\tx\r\n", kTextFile, {"\x1b       x"}},
        {"BULLET.CFG keeps its tabs", "a\tb\n", kConfigFile, {"a\tb"}},
        {"BULLET.CFG keeps its tabs between UTF-8 lines",
         "x\na\tb" + kEAcute + "\t\n" + std::string(40, 'y') + "\n",
         kConfigFile,
         {"x", "a\tb\x82\t", std::string(40, 'y')}},
        {"255 after conversion", a254 + kEllipsis + "\n", kTextFile, {a254 + "."}},
        {"255 after tab expansion", std::string(250, 'a') + "\tb\n", kTextFile, {std::string(250, 'a') + "     "}},
        {"a long UTF-8 line", std::string(300, 'x') + kEAcute + "\ny\n", kTextFile, {std::string(255, 'x'), "y"}},
        {"every character converted", Repeated(kEAcute, 300) + "\n", kTextFile, {std::string(255, '\x82')}},
        {"UTF-8: tabs between converted characters, lines before and after them",
         "a\n" + kEAcute + "\t" + kEllipsis + "x\ty" + kEAcute + "\nand the line after it\n",
         kTextFile,
         {"a", "\x82       ...x    y\x82", "and the line after it"}},
        {"UTF-8: bytes of no sequence kept, a mark dropped, letters and box drawing, between lines",
         kBom +
             "a\nx\xC0\xAF\xED\xA0\x80\x80"
             "e\xCC\x81\xC3\x84\xE2\x95\x90\xE0\x80\x80y\xC3(\xE2\x80z\xE1(\x80\n" +
             std::string(40, 'b') + "\n",
         kTextFile,
         {"a",
          "x\xC0\xAF\xED\xA0\x80\x80"
          "e\x8E\xCD\xE0\x80\x80y\xC3(\xE2\x80z\xE1(\x80",
          std::string(40, 'b')}},
        {"UTF-8: a lead byte at a line's end, two bytes before the text's",
         kBom + kEAcute + "\n" + std::string(15, 'x') + "\xC3\nb",
         kTextFile,
         {"\x82", std::string(15, 'x') + "\xC3", "b"}},
        {"UTF-8: a tab's blanks cut at 255",
         kEAcute + "\n" + std::string(250, 'a') + "\tb\n",
         kTextFile,
         {"\x82", std::string(250, 'a') + "     "}},
        {"UTF-8: a form cut at 255",
         kEAcute + "\n" + std::string(253, 'a') + kEllipsis + "\n",
         kTextFile,
         {"\x82", std::string(253, 'a') + ".."}},
        {"UTF-8, DOS: a lone LF, a form feed and an ESC are characters, a CR ends a line, a Ctrl-Z the text",
         kEAcute + "\r\na\nb\fc\x1b" + kEAcute + "\r\nd" + kEAcute + "\x1az\r\n" + std::string(40, 'z'),
         kTextFile,
         {"\x82", "a\nb\fc\x1b\x82", "d\x82"}},
        {"UTF-8, Unix: a lone CR ends a line",
         kEAcute + "\na" + kEAcute + "\rb\n" + std::string(40, 'y') + "\n",
         kTextFile,
         {"\x82", "a\x82", "b", std::string(40, 'y')}},
    };
    for (const ReaderCase& c : cases) EXPECT_EQ(ReadBoth(c.text, c.rules), c.lines) << c.what;
}

// A code page 437 line with its tabs expanded to the stops every eight
// characters, cut at 255: what the reader makes of a line, by the rule.
std::string Expanded(const std::string& line) {
    std::string out;
    for (const char c : line) {
        if (c == '\t') out.append(8 - out.size() % 8, ' ');
        else out.push_back(c);
    }
    return out.substr(0, 255);
}

// Long lines with every kind of byte that ends a run of plain ones: the
// reader looks at 64 bytes at a time, and a character may cross from one
// look into the next at any byte.
TEST(TextReaderRules, LongUtf8LinesOfEveryKindOfCharacter) {
    const std::string boxDouble = "\xE2\x95\x90";  // U+2550, CDh
    const std::string pieces = kEAcute + "\t" + kEllipsis + "x\x1b" + boxDouble + "\xC3(" + "\xE2\x80\x94" + "y\f";
    const std::string cp437 = "\x82\t...x\x1b\xCD\xC3(-y\f";
    const std::string after = std::string(200, 'z');
    for (int repeats : {1, 5, 9, 20}) {
        const std::string line = Repeated(pieces, repeats);
        const std::string expected = Expanded(Repeated(cp437, repeats));
        // The mark: bytes of no sequence would make it code page 437.
        EXPECT_EQ(ReadBoth(kBom + "first\n" + line + "\n" + after + "\n", kTextFile),
                  (std::vector<std::string>{"first", expected, after}))
            << "Unix, " << repeats;
        EXPECT_EQ(ReadBoth(kBom + "first\r\n" + line + "\na\r\n" + after + "\r\n", kTextFile),
                  (std::vector<std::string>{"first", Expanded(Repeated(cp437, repeats) + "\na"), after}))
            << "DOS, " << repeats;
    }
    // Runs of tabs between runs of letters, their blanks reaching 255 at
    // any byte of a look.
    for (std::size_t letters = 1; letters <= 24; ++letters) {
        const std::string piece = std::string(letters, 'a') + std::string(14, '\t');
        EXPECT_EQ(ReadBoth(kBom + "first\n" + Repeated(piece, 4) + kEAcute + "\n" + after + "\n", kTextFile),
                  (std::vector<std::string>{"first", Expanded(Repeated(piece, 4) + "\x82"), after}))
            << letters << " letters";
    }
    for (std::size_t before = 56; before <= 72; ++before) {
        for (const std::string& character : {kEAcute, kEllipsis, boxDouble}) {
            const std::string form = character == kEAcute ? "\x82" : character == kEllipsis ? "..." : "\xCD";
            const std::string line = std::string(before, 'a') + character + std::string(before, 'b') + character + "c";
            EXPECT_EQ(ReadBoth("first\n" + line + "\n" + after + "\n", kTextFile),
                      (std::vector<std::string>{
                          "first", std::string(before, 'a') + form + std::string(before, 'b') + form + "c", after}))
                << before << " " << form;
        }
    }
}

// Each line's characters without a form, counted as the lines are read as
// views (many at once) and one at a time: a "?" of the text's own is not one.
TEST(TextReaderRules, CharactersWithoutAFormAreCountedForTheirLine) {
    const std::string zhe = "\xD0\x96";           // U+0416, no form: "?"
    const std::string face = "\xF0\x9F\x98\x80";  // U+1F600, no form: "?"
    const std::string text = "first\n" + zhe + "x?\n?" + kEAcute + "?\n" + zhe + zhe + face + "\n" +
                             std::string(70, 'a') + "?" + zhe + "\ndone\n" + std::string(200, 'z') + "\n";
    const std::vector<std::pair<std::string, int>> expected = {{"first", 0},
                                                               {"?x?", 1},
                                                               {"?\x82?", 0},
                                                               {"???", 3},
                                                               {std::string(70, 'a') + "??", 1},
                                                               {"done", 0},
                                                               {std::string(200, 'z'), 0}};
    for (const bool asViews : {true, false}) {
        TextReader reader = ReaderForText(text, kTextFile);
        std::vector<std::pair<std::string, int>> lines;
        Str255 scratch;
        std::string_view line;
        while ((asViews ? NextTextLineView(reader, scratch, line) : NextTextLine(reader, scratch)) == ReadStatus::Line)
            lines.emplace_back(asViews ? std::string(line) : scratch.ToString(), reader.unknownInLine);
        EXPECT_EQ(lines, expected) << (asViews ? "views" : "one at a time");
    }
}

// A text of exactly size bytes: a first line, LF-ended filler lines of ASCII,
// the bytes at placed at the end, so that they fall on the 64 KiB mark.
std::string TextAround(const std::string& first, const std::string& atEnd, std::size_t size) {
    std::string text = first + "\n";
    while (text.size() + 100 < size - atEnd.size()) text.append(99, 'f').push_back('\n');
    text += std::string(size - atEnd.size() - text.size(), 'g');
    text += atEnd;
    return text;
}

// The detection's window: the first 64 KiB, up to a Ctrl-Z. The first line
// shows what was decided ("\x82" for UTF-8, the two bytes for code page 437).
TEST(TextReaderRules, Utf8IsFoundInTheFirst64KiB) {
    constexpr std::size_t kMark = kUtf8Window;
    const struct {
        const char* what;
        std::string first;
        std::string atEnd;  // ends at position kMark unless size says otherwise
        std::string after;  // after the mark
        std::size_t size;
        bool utf8;
        std::string lastLineEnd;
    } cases[] = {
        {"a sequence cut at the mark", "plain", "\xE2", "\x80\xA6", kMark, true, "g..."},
        {"cut at the mark, nonsense after it", "plain", "\xE2", "x", kMark, true, "g\xE2x"},
        {"cut at the mark, Ctrl-Z after it", "plain", "\xE2", "\x1a", kMark, true, "g\xE2"},
        {"cut at the mark, a file of exactly 64 KiB", kEAcute, "\xE2", "", kMark, true, "g\xE2"},
        {"cut by the end of a shorter file", kEAcute, "\xE2", "", kMark - 1, false, "g\xE2"},
        {"cut by a Ctrl-Z in the window", kEAcute, "\xE2\x1a", "", kMark, false, "g\xE2"},
        {"a malformed byte just before the mark", kEAcute, "\xFF", "", kMark, false, "g\xFF"},
        {"a malformed byte just after the mark", kEAcute, "g", "\xFF", kMark, true, "g\xFF"},
        {"only ASCII in the window", "plain", "g", kEAcute, kMark, false, "g" + kEAcute},
    };
    for (const auto& c : cases) {
        const std::string text = TextAround(c.first, c.atEnd, c.size) + c.after;
        TextReader reader = ReaderForText(text, kTextFile);
        const std::vector<std::string> lines = ReadAll(reader);
        ASSERT_FALSE(lines.empty()) << c.what;
        EXPECT_EQ(reader.utf8, c.utf8) << c.what;
        if (c.first == kEAcute) {
            EXPECT_EQ(lines.front(), c.utf8 ? "\x82" : kEAcute) << c.what;
        }
        const std::string& last = lines.back();
        EXPECT_EQ(last.substr(last.size() - std::min(last.size(), c.lastLineEnd.size())), c.lastLineEnd) << c.what;
        EXPECT_EQ(ReadAllFromFile(text, kTextFile), lines) << c.what << ", read from a file";
    }
}

struct FormCase {
    char32_t codePoint;
    std::string form;
};

TEST(Cp437Conversion, EachRule) {
    const std::vector<FormCase> cases = {
        // The character's own byte.
        {U'\u00E9', "\x82"},
        {U'\u00FC', "\x81"},
        {U'\u00A3', "\x9C"},
        {U'\u00DF', "\xE1"},
        {U'\u2550', "\xCD"},
        {U'\u2591', "\xB0"},
        {U'\u00A0', "\xFF"},
        {U'\u00B5', "\xE6"},
        {U'\u03A9', "\xEA"},
        // No best fit.
        {U'\u03B2', "?"},
        {U'\u03BC', "?"},
        {U'\u2126', "?"},
        // Glyphs of control bytes are never those bytes.
        {U'\u263A', "?"},
        {U'\u2665', "?"},
        {U'\u266A', "?"},
        {U'\u2190', "?"},
        {U'\u2192', "?"},
        {U'\u2302', "?"},
        // ASCII stays the byte it is.
        {U'\t', "\t"},
        {U'\x1b', "\x1b"},
        {U'A', "A"},
        {U'\x7f', "\x7f"},
        // The stand-ins.
        {U'\u2018', "'"},
        {U'\u2019', "'"},
        {U'\u201A', "'"},
        {U'\u201B', "'"},
        {U'\u2032', "'"},
        {U'\u201C', "\""},
        {U'\u201D', "\""},
        {U'\u201E', "\""},
        {U'\u201F', "\""},
        {U'\u2033', "\""},
        {U'\u2010', "-"},
        {U'\u2011', "-"},
        {U'\u2012', "-"},
        {U'\u2013', "-"},
        {U'\u2014', "-"},
        {U'\u2015', "-"},
        {U'\u2212', "-"},
        {U'\u2026', "..."},
        {U'\u2022', "\xF9"},
        {U'\u20AC', "EUR"},
        {U'\u00A9', "(C)"},
        {U'\u00AE', "(R)"},
        {U'\u2122', "TM"},
        {U'\u00D7', "x"},
        // Latin letters the code page lacks: the decomposition's letter, or the table.
        {U'\u0151', "o"},
        {U'\u015A', "S"},
        {U'\u010D', "c"},
        {U'\u00C3', "A"},
        {U'\u0174', "W"},
        {U'\u00D0', "D"},
        {U'\u00F0', "d"},
        {U'\u00D8', "O"},
        {U'\u00F8', "o"},
        {U'\u00DE', "TH"},
        {U'\u00FE', "th"},
        {U'\u0110', "D"},
        {U'\u0111', "d"},
        {U'\u0126', "H"},
        {U'\u0127', "h"},
        {U'\u0131', "i"},
        {U'\u0132', "IJ"},
        {U'\u0133', "ij"},
        {U'\u0138', "k"},
        {U'\u013F', "L"},
        {U'\u0140', "l"},
        {U'\u0141', "L"},
        {U'\u0142', "l"},
        {U'\u0149', "'n"},
        {U'\u014A', "N"},
        {U'\u014B', "n"},
        {U'\u0152', "OE"},
        {U'\u0153', "oe"},
        {U'\u0166', "T"},
        {U'\u0167', "t"},
        {U'\u017F', "s"},
        // Combining marks are dropped; nothing outside U+00C0-U+017F is decomposed.
        {U'\u0301', ""},
        {U'\u0300', ""},
        {U'\u036F', ""},
        {U'\u0219', "?"},
        {U'\u01CE', "?"},
        {U'\U0001F600', "?"},
        {U'\U0010FFFF', "?"},
    };
    for (const FormCase& c : cases)
        EXPECT_EQ(Cp437Form(c.codePoint), c.form) << "U+" << std::hex << static_cast<std::uint32_t>(c.codePoint);
}

TEST(Cp437Conversion, NoCharacterAboveAsciiGivesAControlByte) {
    for (char32_t point = 0x80; point <= 0x10FFFF; ++point)
        for (const char c : Cp437Form(point)) {
            const auto byte = static_cast<unsigned char>(c);
            ASSERT_TRUE(byte >= 0x20 && byte != 0x7F) << "U+" << std::hex << static_cast<std::uint32_t>(point);
        }
}

// Every glyph of 80h-FFh that the terminal shows is the character that
// converts back to that byte: the two directions are one table.
TEST(Cp437Conversion, GlyphsConvertBackToTheirBytes) {
    for (int byte = 0x80; byte <= 0xFE; ++byte) {
        const Utf8Char glyph = NextUtf8(GlyphUtf8(static_cast<std::uint8_t>(byte)));
        ASSERT_GT(glyph.codePoint, 0x7F);
        EXPECT_EQ(Cp437Form(static_cast<char32_t>(glyph.codePoint)), std::string(1, static_cast<char>(byte)))
            << "byte " << byte;
    }
}

TEST(Utf8Decoder, WellFormedCutAndMalformed) {
    const struct {
        std::string bytes;
        std::int32_t codePoint;
        std::size_t length;
        bool cut;
    } cases[] = {
        {"A", 'A', 1, false},
        {kEAcute, 0xE9, 2, false},
        {kEllipsis, 0x2026, 3, false},
        {"\xF0\x9F\x98\x80", 0x1F600, 4, false},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, false},
        {"\xE2\x80", -1, 1, true},
        {"\xF0\x9F", -1, 1, true},
        {"\xC3", -1, 1, true},
        {"\xC0\xAF", -1, 1, false},  // overlong
        {"\xE0\x80", -1, 1, false},  // overlong, found at the second byte
        {"\xED\xA0", -1, 1, false},  // a surrogate's beginning
        {"\xF4\x90", -1, 1, false},  // above U+10FFFF
        {"\xF5\x80\x80\x80", -1, 1, false},
        {"\x80", -1, 1, false},
        {"\xE2\x80x", -1, 1, false},
    };
    for (const auto& c : cases) {
        const Utf8Char got = NextUtf8(c.bytes);
        EXPECT_EQ(got.codePoint, c.codePoint) << c.bytes.size() << " bytes";
        EXPECT_EQ(got.length, c.length);
        EXPECT_EQ(got.cut, c.cut);
    }
}

}  // namespace
