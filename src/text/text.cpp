#include "text/text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Str255::Str255(std::string_view text) {
    length = static_cast<std::uint8_t>(std::min(text.size(), kMaxLength));
    std::copy_n(text.data(), length, chars.data());
}

char Str255::At(std::size_t pos) const {
    return pos >= 1 && pos <= length ? chars[pos - 1] : '\0';
}

void Str255::Set(std::size_t pos, char c) {
    if (pos >= 1 && pos <= length) chars[pos - 1] = c;
}

Str255 Str255::Prefix(std::size_t n) const {
    return Str255(View().substr(0, n));
}

Str255& Str255::operator+=(std::string_view tail) {
    const std::size_t room = kMaxLength - length;
    const std::size_t taken = std::min(room, tail.size());
    std::copy_n(tail.data(), taken, chars.data() + length);
    length = static_cast<std::uint8_t>(length + taken);
    return *this;
}

Str255 operator+(Str255 a, const Str255& b) { return a += b; }
Str255 operator+(Str255 a, std::string_view b) { return a += b; }
Str255 operator+(Str255 a, const char* b) { return a += std::string_view(b); }
Str255 operator+(Str255 a, char c) { return a += c; }

Str255 Repeat(char c, std::size_t count) {
    std::array<char, Str255::kMaxLength> run;
    run.fill(c);
    return Str255(std::string_view(run.data(), std::min(count, run.size())));
}

Str255 CenterText(const Str255& s) {
    const int n = 40 - static_cast<int>(s.Length()) / 2;
    return n >= 1 ? Repeat(' ', static_cast<std::size_t>(n)) + s : s;
}

Str255 PadRight(const Str255& s, int width) {
    const int missing = width - static_cast<int>(s.Length());
    return missing > 0 ? s + Repeat(' ', static_cast<std::size_t>(missing)) : s;
}

Str255 ZeroPad(std::uint16_t n, int width) {
    const Str255 digits(std::to_string(n));
    const int missing = width - static_cast<int>(digits.Length());
    return missing > 0 ? Repeat('0', static_cast<std::size_t>(missing)) + digits : digits;
}

Str255 DateTextOf(const std::tm& when) {
    return ZeroPad(static_cast<std::uint16_t>(when.tm_mon + 1), 2) + "-" +
           ZeroPad(static_cast<std::uint16_t>(when.tm_mday), 2) + "-" +
           ZeroPad(static_cast<std::uint16_t>(when.tm_year + 1900), 4);
}

Str255 TimeTextOf(const std::tm& when) {
    return ZeroPad(static_cast<std::uint16_t>(when.tm_hour), 2) + ":" +
           ZeroPad(static_cast<std::uint16_t>(when.tm_min), 2) + ":" +
           ZeroPad(static_cast<std::uint16_t>(when.tm_sec), 2);
}

static std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

Str255 DateText() { return DateTextOf(LocalNow()); }
Str255 TimeText() { return TimeTextOf(LocalNow()); }

char UpperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

Str255 AnsiAttr(ScreenAttribute a) {
    static constexpr std::string_view kBackground[8] = {"40;", "44;", "42;", "46;",
                                                        "41;", "45;", "43;", "47;"};
    static constexpr std::string_view kForeground[16] = {
        "30m",   "34m",   "32m",   "36m",   "31m",   "35m",   "33m",   "37m",
        "1;30m", "1;34m", "1;32m", "1;36m", "1;31m", "1;35m", "1;33m", "1;37m"};
    Str255 s = Str255(std::string_view(&kEscape, 1)) + (a >= 128 ? "[5;" : "[0;");
    const int rest = a & 0x7F;
    return s + kBackground[rest / 16] + kForeground[rest % 16];
}

std::string FilePath(const Str255& path) {
    return std::string(path.View().substr(0, 79));
}

bool FileExists(const Str255& path) {
    const std::string name = FilePath(path);
    const int fd = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info{};
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    return close(fd) == 0 && regular;
}

DosTextReader ReaderForFile(int fd) {
    DosTextReader reader;
    reader.fd = fd;
    return reader;
}

DosTextReader ReaderForText(std::string_view text) {
    DosTextReader reader;
    reader.buffer.assign(text);
    reader.physicalEnd = true;
    return reader;
}

// Makes at least one unread byte available unless the file has ended or failed.
static bool Refill(DosTextReader& reader) {
    if (reader.pos < reader.buffer.size()) return true;
    if (reader.physicalEnd || reader.error != 0) return false;
    constexpr std::size_t kChunk = 64 * 1024;
    reader.buffer.resize(kChunk);
    reader.pos = 0;
    for (;;) {
        const ssize_t got = read(reader.fd, reader.buffer.data(), kChunk);
        if (got > 0) {
            reader.buffer.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (got < 0 && errno == EINTR) continue;
        reader.buffer.clear();
        if (got < 0) reader.error = errno;
        else reader.physicalEnd = true;
        return false;
    }
}

// Where the line in text stops: its CR or a Ctrl-Z, whichever comes first.
// Two memchr scans beat a search for either byte, which tests every byte twice.
static std::size_t LineStop(std::string_view text) {
    const void* cr = std::memchr(text.data(), '\r', text.size());
    const std::size_t end = cr == nullptr ? text.size()
                                          : static_cast<std::size_t>(static_cast<const char*>(cr) - text.data());
    const void* ctrlZ = std::memchr(text.data(), '\x1a', end);
    if (ctrlZ != nullptr) return static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - text.data());
    return cr == nullptr ? std::string_view::npos : end;
}

ReadStatus NextDosLine(DosTextReader& reader, Str255& line) {
    constexpr char kCtrlZ = '\x1a';
    if (!Refill(reader)) return reader.error != 0 ? ReadStatus::Error : ReadStatus::End;
    if (reader.buffer[reader.pos] == kCtrlZ) return ReadStatus::End;
    line = Str255();
    for (;;) {
        if (!Refill(reader)) return reader.error != 0 ? ReadStatus::Error : ReadStatus::Line;
        const std::string_view rest = std::string_view(reader.buffer).substr(reader.pos);
        const std::size_t stop = LineStop(rest);
        line += rest.substr(0, stop);
        if (stop == std::string_view::npos) {
            reader.pos = reader.buffer.size();
            continue;
        }
        reader.pos += stop;
        if (rest[stop] == kCtrlZ) return ReadStatus::Line;
        ++reader.pos;  // the CR
        if (!Refill(reader)) return reader.error != 0 ? ReadStatus::Error : ReadStatus::Line;
        if (reader.buffer[reader.pos] == '\n') ++reader.pos;
        return ReadStatus::Line;
    }
}
