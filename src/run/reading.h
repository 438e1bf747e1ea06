// Files read as cat reads them, by the runs that look at any file: --view
// and --check.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

// Opened for reading only, never as the controlling terminal: a pipe or FIFO
// with no writer yet waits for one. -1 and errno when it cannot be opened.
int OpenAsCatDoes(const std::string& path);
// A read that waits for what a pipe has yet to bring, even from a descriptor
// left non-blocking, and goes on after an interruption.
ssize_t ReadWaiting(int fd, char* buffer, std::size_t size);
