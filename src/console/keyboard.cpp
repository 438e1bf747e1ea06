// The keyboard: standard input's bytes as keys. From a terminal the escape
// sequences of its special keys become extended keys (0, then the PC scan
// code); from anything else every byte is a key exactly as it stands.
#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "console_private.h"

namespace {

// Waits for input return this often to act on what signals noted.
constexpr int kIdleWaitMs = 500;
// An Esc with nothing after it for this long is the Esc key itself.
constexpr std::int64_t kEscapeWait = 50'000'000;
// A terminal's key sequence is never longer; a longer run is no key's.
constexpr std::size_t kMaxSequence = 32;

// Scan codes of the keys sent as ESC [ n ~ (xterm, VT220, rxvt forms).
std::uint8_t TildeScanCode(int number) {
    switch (number) {
    case 1:
    case 7: return kScanHome;
    case 2: return kScanInsert;
    case 3: return kScanDelete;
    case 4:
    case 8: return kScanEnd;
    case 5: return kScanPageUp;
    case 6: return kScanPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return static_cast<std::uint8_t>(kScanF1 + number - 11);  // F1-F5
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return static_cast<std::uint8_t>(kScanF6 + number - 17);  // F6-F10
    case 23: return kScanF11;
    case 24: return kScanF12;
    default: return 0;
    }
}

// Scan codes of the keys sent as ESC [ letter or ESC O letter.
std::uint8_t LetterScanCode(char letter) {
    switch (letter) {
    case 'A': return kScanUp;
    case 'B': return kScanDown;
    case 'C': return kScanRight;
    case 'D': return kScanLeft;
    case 'H': return kScanHome;
    case 'F': return kScanEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return static_cast<std::uint8_t>(kScanF1 + letter - 'P');  // F1-F4
    default: return 0;
    }
}

enum class Parse { Incomplete, NotASequence, Sequence };

struct Sequence {
    Parse parse = Parse::NotASequence;
    std::size_t length = 0;
    std::uint8_t scanCode = 0;  // 0: a sequence of no key the program knows
};

int LeadingNumber(std::string_view bytes) {
    int number = 0;
    for (std::size_t i = 0; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && number < 1000; ++i)
        number = number * 10 + (bytes[i] - '0');
    return number;
}

// ESC [ parameters intermediates final; the Linux console's ESC [ [ A-E for F1-F5.
Sequence ParseControlSequence(std::string_view bytes) {
    if (bytes.size() < 3) return {Parse::Incomplete};
    if (bytes[2] == '[') {
        if (bytes.size() < 4) return {Parse::Incomplete};
        const bool function = bytes[3] >= 'A' && bytes[3] <= 'E';
        return {Parse::Sequence, 4, static_cast<std::uint8_t>(function ? kScanF1 + bytes[3] - 'A' : 0)};
    }
    for (std::size_t i = 2; i < bytes.size() && i < kMaxSequence; ++i) {
        const char byte = bytes[i];
        if (byte >= 0x20 && byte <= 0x3F) continue;
        if (byte < 0x40 || byte > 0x7E) return {Parse::NotASequence};
        const std::uint8_t scan = byte == '~' ? TildeScanCode(LeadingNumber(bytes.substr(2))) : LetterScanCode(byte);
        return {Parse::Sequence, i + 1, scan};
    }
    return {bytes.size() < kMaxSequence ? Parse::Incomplete : Parse::NotASequence};
}

// The sequence starting with the ESC at the front of bytes.
Sequence ParseEscape(std::string_view bytes) {
    if (bytes.size() < 2) return {Parse::Incomplete};
    if (bytes[1] == '[') return ParseControlSequence(bytes);
    if (bytes[1] != 'O') return {Parse::NotASequence};
    if (bytes.size() < 3) return {Parse::Incomplete};
    if (bytes[2] < 0x40 || bytes[2] > 0x7E) return {Parse::NotASequence};
    return {Parse::Sequence, 3, LetterScanCode(bytes[2])};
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
        if (b != kEscape) {
            keyboard.keys += b;
            ++at;
            continue;
        }
        const Sequence sequence = ParseEscape(bytes.substr(at));
        if (sequence.parse == Parse::Incomplete && !complete) break;
        if (sequence.parse != Parse::Sequence) {
            keyboard.keys += static_cast<char>(kEscape);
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
    if (DecodeKeys(console.state->keyboard, EscapeWaitOver(console.state->keyboard)) == Decoded::Break)
        StopConsole(console, {ConsoleStop::Break, {}, {}, 0});
}

// Reads what standard input holds after waiting at most timeoutMs for it (0:
// not at all). A signal ends the wait early; the callers act on it and wait again.
void ReadInput(Console& console, int timeoutMs) {
    Keyboard& keyboard = console.state->keyboard;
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
    Keyboard& keyboard = console.state->keyboard;
    for (;;) {
        Present(console);
        MakeKeys(console);
        if (!keyboard.keys.empty()) {
            const auto key = static_cast<std::uint8_t>(keyboard.keys.front());
            keyboard.keys.erase(0, 1);
            return key;
        }
        if (keyboard.ended) StopConsole(console, {ConsoleStop::KeyboardEnded, {}, {}, 0});
        ReadInput(console, keyboard.bytes.empty() ? kIdleWaitMs : RemainingEscapeWaitMs(keyboard));
    }
}

std::uint8_t ReadKey(Console& console) {
    console.state->keyboard.lineEndedByReturn = false;
    return NextKey(console);
}

void DiscardWaitingKeys(Console& console) {
    Keyboard& keyboard = console.state->keyboard;
    if (!keyboard.isTerminal) return;
    // Bounded, so that a key held down cannot keep the program here.
    constexpr int kMaxReads = 64;
    for (int i = 0; i < kMaxReads; ++i) {
        const std::size_t before = keyboard.bytes.size();
        ReadInput(console, 0);
        if (keyboard.bytes.size() == before) break;
    }
    if (keyboard.bytes.find(static_cast<char>(kCtrlC)) != std::string::npos)
        StopConsole(console, {ConsoleStop::Break, {}, {}, 0});
    keyboard.bytes.clear();
    keyboard.keys.clear();
}
