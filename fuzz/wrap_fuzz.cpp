// The flow of a text into rows (--wrap) from arbitrary lines, each given in
// pieces, against a model of the rule written on whole lines with plain
// strings: trailing blanks dropped,
// a blank line an empty row, four leading blanks a line kept as it stands
// (cut at 255), a list item a paragraph of its own hanging under its first
// word, any other line going on with the open paragraph, and the words filled
// greedily into rows of 75, one blank between two, a word that no row holds
// split where the row ends.
//
// The first byte of an input seeds how each line is cut into pieces (of 1 to
// 16 characters, or whole, and an empty piece here and there); the rest is
// the text, its lines ended by LF.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "checks.h"
#include "flow/flow.h"
#include "require.h"

namespace {

constexpr std::size_t kWidth = 75;
constexpr std::size_t kMostKept = 255;

struct Row {
    std::string text;
    std::int64_t line;
    bool cut;
};

// Where the first word of a list item starts in text (a line after its
// leading blanks): after a marker ("*", "-", "+", or one to three digits and
// "." or ")") and one to four blanks; 0 when text is no list item.
std::size_t ItemWordStart(const std::string& text) {
    std::size_t marker = 0;
    if (!text.empty() && std::string_view("*+-").find(text[0]) != std::string_view::npos) {
        marker = 1;
    } else {
        const std::size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
        if (digits >= 1 && digits <= 3 && digits < text.size() && (text[digits] == '.' || text[digits] == ')'))
            marker = digits + 1;
    }
    const std::size_t word = text.find_first_not_of(' ', marker);
    if (marker == 0 || word == std::string::npos || word == marker || word - marker > 4) return 0;
    return word;
}

// The rule, on whole lines.
class Model {
public:
    void Line(std::string line, std::int64_t number) {
        line.erase(line.find_last_not_of(' ') + 1);
        const std::size_t lead = line.find_first_not_of(' ');
        if (line.empty()) {
            Close();
            rows_.push_back({"", number, false});
            return;
        }
        if (lead >= 4) {
            Close();
            rows_.push_back({line.substr(0, kMostKept), number, line.size() > kMostKept});
            return;
        }
        std::size_t wordsFrom = ItemWordStart(line.substr(lead));
        if (wordsFrom > 0) {
            Close();
            wordsFrom += lead;
            Open(line.substr(0, wordsFrom), wordsFrom, number);
        } else if (!open_) {
            Open(std::string(lead, ' '), 0, number);
        }
        std::size_t at = wordsFrom;
        while ((at = line.find_first_not_of(' ', at)) != std::string::npos) {
            const std::size_t end = std::min(line.find(' ', at), line.size());
            Place(line.substr(at, end - at), number);
            at = end;
        }
    }

    std::vector<Row> End() {
        Close();
        return rows_;
    }

private:
    void Open(std::string lead, std::size_t indent, std::int64_t number) {
        open_ = true;
        row_ = {std::move(lead), number, false};
        indent_ = indent;
        hasWord_ = false;
    }

    void Close() {
        if (open_ && hasWord_) rows_.push_back(row_);
        open_ = false;
    }

    void NextRow(std::int64_t number) {
        rows_.push_back(row_);
        row_ = {std::string(indent_, ' '), number, false};
        hasWord_ = false;
    }

    void Place(std::string word, std::int64_t number) {
        if (hasWord_ && row_.text.size() + 1 + word.size() <= kWidth) {
            row_.text += ' ' + word;
            return;
        }
        if (hasWord_) NextRow(number);
        while (row_.text.size() + word.size() > kWidth) {
            const std::size_t fits = kWidth - row_.text.size();
            row_.text += word.substr(0, fits);
            word.erase(0, fits);
            NextRow(number);
        }
        row_.text += word;
        hasWord_ = true;
    }

    std::vector<Row> rows_;
    bool open_ = false;
    Row row_;
    std::size_t indent_ = 0;
    bool hasWord_ = false;
};

std::vector<std::string> LinesOf(std::string_view text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    if (lines.back().empty()) lines.pop_back();  // the text's last LF ends its last line
    return lines;
}

// The flow's rows of the lines, each in pieces as the seed says.
std::vector<Row> FlowedRows(const std::vector<std::string>& lines, std::uint8_t seed) {
    std::vector<Row> rows;
    const FlowSink sink = [&rows](const FlowRow& row) {
        Require(row.text.size() <= kMostKept, "a row holds at most 255 characters");
        rows.push_back({std::string(row.text), row.line, row.cut});
    };
    TextFlow flow = FlowOf(kWidth);
    std::uint32_t state = seed;
    for (const std::string& line : lines) {
        std::string_view rest = line;
        for (;;) {
            state = state * 1103515245u + 12345u;
            const std::uint32_t draw = state >> 16;
            const std::size_t size = draw % 4 == 0 ? rest.size() : draw % 17;
            const std::string_view piece = rest.substr(0, size);
            rest.remove_prefix(piece.size());
            const bool emptyLast = (draw >> 8) % 4 == 0;
            FlowPiece(flow, piece, rest.empty() && !emptyLast, sink);
            if (!rest.empty()) continue;
            if (emptyLast) FlowPiece(flow, {}, true, sink);
            break;
        }
    }
    EndFlow(flow, sink);
    return rows;
}

}  // namespace

void CheckWrapInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::vector<std::string> lines = LinesOf(text);
    Model model;
    for (std::size_t n = 0; n < lines.size(); ++n) model.Line(lines[n], static_cast<std::int64_t>(n) + 1);
    const std::vector<Row> expected = model.End();
    const std::vector<Row> rows = FlowedRows(lines, data[0]);
    Require(rows.size() == expected.size(), "the flow gives as many rows as the rule");
    for (std::size_t n = 0; n < rows.size(); ++n) {
        Require(rows[n].text == expected[n].text, "a row holds what the rule gives");
        Require(rows[n].line == expected[n].line, "a row names the line it starts in");
        Require(rows[n].cut == expected[n].cut, "a kept line is cut past 255 characters");
    }
}
