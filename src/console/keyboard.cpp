// The keyboard: standard input's bytes as keys. From a terminal the escape
// sequences of its special keys become extended keys (0, then the PC scan
// code); from anything else every byte is a key exactly as it stands.
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unistd.h>

#include "console/console.h"

namespace {

// Waits for input return this often to act on what signals noted.
constexpr int kIdleWaitMs = 500;
// An Esc with nothing after it for this long is the Esc key itself.
constexpr std::int64_t kEscapeWait = 50'000'000;
constexpr std::size_t kMaxSequence = 32;
constexpr char kEsc = '\x1b';
constexpr char kCtrlC = '\x03';

// Scan codes of the keys sent as ESC [ n ~ (xterm, VT220, rxvt forms).
std::uint8_t TildeScanCode(int n) {
    switch (n) {
    case 1: case 7: return 71;  // Home
    case 2: return 82;  // Insert
    case 3: return 83;  // Delete
    case 4: case 8: return 79;  // End
    case 5: return 73;  // PgUp
    case 6: return 81;  // PgDn
    case 11: case 12: case 13: case 14: case 15: return static_cast<std::uint8_t>(59 + n - 11);  // F1-F5
    case 17: case 18: case 19: case 20: case 21: return static_cast<std::uint8_t>(64 + n - 17);  // F6-F10
    case 23: return 133;  // F11
    case 24: return 134;  // F12
    default: return 0;
    }
}

// Scan codes of the keys sent as ESC [ letter or ESC O letter.
std::uint8_t LetterScanCode(char c) {
    switch (c) {
    case 'A': return 72;  // Up
    case 'B': return 80;  // Down
    case 'C': return 77;  // Right
    case 'D': return 75;  // Left
    case 'H': return 71;  // Home
    case 'F': return 79;  // End
    case 'P': return 59;  // F1-F4
    case 'Q': return 60;
    case 'R': return 61;
    case 'S': return 62;
    default: return 0;
    }
}

enum class Parse { Incomplete, NotASequence, Sequence };

struct Sequence {
    Parse parse = Parse::NotASequence;
    std::size_t length = 0;
    std::uint8_t scanCode = 0;  // 0: a sequence of no key the program knows
};

int LeadingNumber(std::string_view s) {
    int n = 0;
    for (std::size_t i = 0; i < s.size() && s[i] >= '0' && s[i] <= '9' && n < 1000; ++i)
        n = n * 10 + (s[i] - '0');
    return n;
}

// ESC [ parameters intermediates final; the Linux console's ESC [ [ A-E for F1-F5.
Sequence ParseControlSequence(std::string_view s) {
    if (s.size() < 3) return {Parse::Incomplete};
    if (s[2] == '[') {
        if (s.size() < 4) return {Parse::Incomplete};
        const bool function = s[3] >= 'A' && s[3] <= 'E';
        return {Parse::Sequence, 4, static_cast<std::uint8_t>(function ? 59 + s[3] - 'A' : 0)};
    }
    for (std::size_t i = 2; i < s.size() && i < kMaxSequence; ++i) {
        const char c = s[i];
        if (c >= 0x20 && c <= 0x3F) continue;
        if (c < 0x40 || c > 0x7E) return {Parse::NotASequence};
        const std::uint8_t scan = c == '~' ? TildeScanCode(LeadingNumber(s.substr(2))) : LetterScanCode(c);
        return {Parse::Sequence, i + 1, scan};
    }
    return {s.size() < kMaxSequence ? Parse::Incomplete : Parse::NotASequence};
}

// The sequence starting with the ESC at the front of s.
Sequence ParseEscape(std::string_view s) {
    if (s.size() < 2) return {Parse::Incomplete};
    if (s[1] == '[') return ParseControlSequence(s);
    if (s[1] != 'O') return {Parse::NotASequence};
    if (s.size() < 3) return {Parse::Incomplete};
    if (s[2] < 0x40 || s[2] > 0x7E) return {Parse::NotASequence};
    return {Parse::Sequence, 3, LetterScanCode(s[2])};
}

enum class Decoded { Keys, Break };

// Turns the bytes read into keys, up to an escape sequence that may still be
// arriving (complete: no more of it will come). Ctrl-C from a terminal whose
// interrupt key is not Ctrl-C is still a break, as Ctrl-Break was on DOS.
Decoded DecodeKeys(Keyboard& keyboard, bool complete) {
    if (!keyboard.isTerminal) {
        keyboard.keys += keyboard.bytes;
        keyboard.bytes.clear();
        return Decoded::Keys;
    }
    std::size_t at = 0;
    const std::string_view bytes = keyboard.bytes;
    while (at < bytes.size()) {
        const char b = bytes[at];
        if (b == kCtrlC) return Decoded::Break;
        if (b != kEsc) {
            keyboard.keys += b;
            ++at;
            continue;
        }
        const Sequence sequence = ParseEscape(bytes.substr(at));
        if (sequence.parse == Parse::Incomplete && !complete) break;
        if (sequence.parse != Parse::Sequence) {
            keyboard.keys += kEsc;
            ++at;
            continue;
        }
        if (sequence.scanCode != 0) {
            keyboard.keys += '\0';
            keyboard.keys += static_cast<char>(sequence.scanCode);
        }
        at += sequence.length;
    }
    keyboard.bytes.erase(0, at);
    return Decoded::Keys;
}

bool EscapeWaitOver(const Keyboard& keyboard) {
    return keyboard.ended || MonotonicNow() - keyboard.lastArrival >= kEscapeWait;
}

int RemainingEscapeWaitMs(const Keyboard& keyboard) {
    const std::int64_t left = keyboard.lastArrival + kEscapeWait - MonotonicNow();
    return static_cast<int>(std::max<std::int64_t>(1, left / 1'000'000 + 1));
}

void MakeKeys(Console& console) {
    if (DecodeKeys(console.keyboard, EscapeWaitOver(console.keyboard)) == Decoded::Break)
        EndRun(console, 128 + SIGINT);
}

// Reads what standard input holds after waiting at most timeoutMs for it (0:
// not at all). A signal ends the wait early; the callers act on it and wait again.
void ReadInput(Console& console, int timeoutMs) {
    Keyboard& keyboard = console.keyboard;
    if (keyboard.ended) return;
    pollfd input{console.inFd, POLLIN, 0};
    const int ready = poll(&input, 1, timeoutMs);
    if (ready == 0 || (ready < 0 && errno == EINTR)) return;
    char buffer[4096];
    const ssize_t got = ready > 0 ? read(console.inFd, buffer, sizeof buffer) : -1;
    if (got > 0) {
        keyboard.bytes.append(buffer, static_cast<std::size_t>(got));
        keyboard.lastArrival = MonotonicNow();
        return;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
    keyboard.ended = true;  // the end of the input or a failed read: no key can come any more
}

}  // namespace

std::uint8_t NextKey(Console& console) {
    Keyboard& keyboard = console.keyboard;
    for (;;) {
        Present(console);
        MakeKeys(console);
        if (!keyboard.keys.empty()) {
            const auto key = static_cast<std::uint8_t>(keyboard.keys.front());
            keyboard.keys.erase(0, 1);
            return key;
        }
        if (keyboard.ended)
            EndRunWithMessage(console, kKeyboardEndedExitCode, "the keyboard input has ended");
        ReadInput(console, keyboard.bytes.empty() ? kIdleWaitMs : RemainingEscapeWaitMs(keyboard));
    }
}

std::uint8_t ReadKey(Console& console) {
    console.keyboard.lineEndedByReturn = false;
    return NextKey(console);
}

bool KeyPressed(Console& console) {
    Present(console);
    ReadInput(console, 0);
    MakeKeys(console);
    return !console.keyboard.keys.empty();
}

void DiscardWaitingKeys(Console& console) {
    Keyboard& keyboard = console.keyboard;
    if (!keyboard.isTerminal) return;
    // Bounded, so that a key held down cannot keep the program here.
    constexpr int kMaxReads = 64;
    for (int i = 0; i < kMaxReads; ++i) {
        const std::size_t before = keyboard.bytes.size();
        ReadInput(console, 0);
        if (keyboard.bytes.size() == before) break;
    }
    if (keyboard.bytes.find(kCtrlC) != std::string::npos) EndRun(console, 128 + SIGINT);
    keyboard.bytes.clear();
    keyboard.keys.clear();
}
