// The line reader of the text file and BULLET.CFG.
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "text/text.h"

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

// Makes at least one unread byte available unless the file has ended or failed.
bool Refill(DosTextReader& reader) {
    if (reader.pos < reader.buffer.size()) return true;
    if (reader.physicalEnd || reader.error != 0) return false;
    reader.buffer.resize(kReadChunk);
    reader.pos = 0;
    for (;;) {
        const ssize_t got = read(reader.fd, reader.buffer.data(), kReadChunk);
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
std::size_t LineStop(std::string_view text) {
    const void* cr = std::memchr(text.data(), kReturn, text.size());
    const std::size_t end =
        cr == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const char*>(cr) - text.data());
    const void* ctrlZ = std::memchr(text.data(), kCtrlZ, end);
    if (ctrlZ != nullptr) return static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - text.data());
    return cr == nullptr ? std::string_view::npos : end;
}

// What a read that could not go on gives: the error, or else the status of
// what was read so far.
ReadStatus Stopped(const DosTextReader& reader, ReadStatus otherwise) {
    return reader.error != 0 ? ReadStatus::Error : otherwise;
}

}  // namespace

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

ReadStatus NextDosLine(DosTextReader& reader, Str255& line) {
    if (!Refill(reader)) return Stopped(reader, ReadStatus::End);
    if (reader.buffer[reader.pos] == kCtrlZ) return ReadStatus::End;
    line = Str255();
    for (;;) {
        if (!Refill(reader)) return Stopped(reader, ReadStatus::Line);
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
        if (!Refill(reader)) return Stopped(reader, ReadStatus::Line);
        if (reader.buffer[reader.pos] == kLineFeed) ++reader.pos;
        return ReadStatus::Line;
    }
}
