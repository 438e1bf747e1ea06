// The reasons a run ends with, in plain words: what follows "placardsmith:
// NAME:" on standard error.
#include <cstring>

#include "run_private.h"

namespace {

// A line of BULLET.CFG as a report quotes it: at most this many characters.
constexpr std::size_t kShownLineLength = 40;

// The line's first characters in quotes, control characters as "?" and the
// others as their code page 437 glyphs.
std::string Quoted(const Str255& line) {
    const std::string_view text = line.View();
    std::string shown = "\"";
    // substr stops at the end of a shorter line, so an empty line comes out as two quotes with
    // nothing between.
    for (const char character : text.substr(0, kShownLineLength)) {
        // Where char is signed, bytes from 0x80 up would be negative, pass the test below 0x20 and
        // show as "?".
        const auto byte = static_cast<unsigned char>(character);
        if (byte < 0x20 || byte == kDelete) shown += '?';
        else shown += GlyphUtf8(byte);
    }
    // Counted in the line's own bytes, not in the longer UTF-8 output: 41 characters show as 40
    // and the dots.
    if (text.size() > kShownLineLength) shown += "...";
    return shown + "\"";
}

std::string_view FaultOf(const BadConfigLine& bad) {
    switch (bad.fault) {
    // One fault covers two cases, so the text itself decides the wording.
    case NumberFault::Empty: return bad.text.Empty() ? "is empty" : "holds nothing but blanks";
    case NumberFault::BlankAfter: return "has a blank or tab after the number";
    case NumberFault::OutOfRange: return "is out of range";
    case NumberFault::NotANumber:
    case NumberFault::None: break;
    }
    return "is not a number";
}

}  // namespace

std::string FailureReason(std::string_view doing, int error) {
    // strerror may reuse its buffer, so its text is copied into the string at once.
    return std::string(doing) + ": " + std::strerror(error);
}

std::string FileCheckReason(const FileCheck& found) {
    switch (found.state) {
    case FileState::ReadOnly:
        return "exists but is read-only, and the program needs it writable (it opens it for reading "
               "and writing, as it did on DOS, though it only reads it)";
    case FileState::NotRegular: return "is not a regular file";
    // Only the states that leave the switch use found.error.
    case FileState::Unopenable:
    case FileState::Usable: break;
    }
    return FailureReason("cannot be opened", found.error);
}

std::string BadLineReason(const ConfigOutcome& outcome) {
    const BadConfigLine& bad = outcome.bad;
    std::string reason = "line " + std::to_string(outcome.badLine) + ", " + std::string(bad.holds) + ", " +
                         Quoted(bad.text) + " " + std::string(FaultOf(bad)) + ": it must be a number from 0 to " +
                         std::to_string(bad.maximum) +
                         ", leading blanks and a sign allowed, decimal or $ and hexadecimal, nothing after it";
    // Colour 0 counts as a named colour; only a negative value means none.
    if (bad.namedColor >= 0) reason += "; write the colour as its number, " + std::to_string(bad.namedColor);
    return reason;
}

std::string AlteredReason(bool removed) {
    const std::string found = "the program file has been found altered or infected";
    // removed is also false when CheckOwnExecutable found no marker and so never tried to erase
    // the file.
    if (removed) return found + " and has been removed; install a clean copy";
    return found + " and could NOT be removed; delete it and install a clean copy";
}
