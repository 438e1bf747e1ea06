// The worked example bulletin as hand-checked files in tests/data/example/:
// its text BLT, its BULLET.CFG, and the plain (BLTA), mono (BLTM) and colour
// (BLTG) bulletins, CR LF and code page 437, with the date and time of the
// title row masked. The compose, console and run tests share them.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kMaskedDate = "MM-DD-YYYY";
inline constexpr std::string_view kMaskedTime = "HH:MM:SS";

inline std::string ExampleFile(const std::string& name) {
    std::ifstream in(std::string(PLACARDSMITH_SOURCE_DIR) + "/tests/data/example/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The example's BULLET.CFG with line n (1-based) holding text instead, for a
// test of a configuration that differs in that line.
inline std::string ExampleConfigWithLine(std::string config, int n, const std::string& text) {
    std::size_t start = 0;
    for (int line = 1; line < n; ++line) start = config.find("\r\n", start) + 2;
    return config.replace(start, config.find("\r\n", start) - start, text);
}
inline std::string ExampleConfigWithLine(int n, const std::string& text) {
    return ExampleConfigWithLine(ExampleFile("BULLET.CFG"), n, text);
}

// The rows of a bulletin, each without its CR LF.
inline std::vector<std::string> RowsOf(const std::string& bulletin) {
    std::vector<std::string> rows;
    std::size_t start = 0;
    for (std::size_t end; (end = bulletin.find("\r\n", start)) != std::string::npos; start = end + 2)
        rows.push_back(bulletin.substr(start, end - start));
    if (start < bulletin.size()) rows.push_back(bulletin.substr(start));
    return rows;
}

// The example's colour rows as the preview receives them: every row but the
// scroll-stop line, then the colour reset.
inline std::string ExamplePreview() {
    const std::string color = ExampleFile("BLTG");
    const std::size_t lastRow = color.rfind("\r\n", color.size() - 3) + 2;
    return color.substr(0, lastRow) + "\x1b[0;40;1;37m\r\n";
}

// Where text first holds a run of the shape of mask ("MM-DD-YYYY"): a digit
// for each letter, the other characters as they stand; npos when nowhere.
inline std::size_t FindShape(const std::string& text, std::string_view mask) {
    const auto fits = [&](std::size_t at) {
        for (std::size_t i = 0; i < mask.size(); ++i) {
            const char c = text[at + i];
            const bool digit = c >= '0' && c <= '9';
            if ((mask[i] >= 'A' && mask[i] <= 'Z') ? !digit : c != mask[i]) return false;
        }
        return true;
    };
    for (std::size_t at = 0; at + mask.size() <= text.size(); ++at)
        if (fits(at)) return at;
    return std::string::npos;
}

// A bulletin of any run with the first date and the first time in it masked.
inline std::string MaskedClock(std::string bulletin) {
    for (const std::string_view mask : {kMaskedDate, kMaskedTime})
        if (const std::size_t at = FindShape(bulletin, mask); at != std::string::npos)
            bulletin.replace(at, mask.size(), mask);
    return bulletin;
}

// A bulletin of a real run with its date and time replaced by the masks.
inline std::string Masked(std::string bulletin, const std::string& date, const std::string& time) {
    for (const auto& [text, mask] : {std::pair{date, kMaskedDate}, std::pair{time, kMaskedTime}})
        for (std::size_t at; (at = bulletin.find(text)) != std::string::npos;) bulletin.replace(at, text.size(), mask);
    return bulletin;
}
