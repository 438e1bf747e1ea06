// Inputs for the fuzz targets' checks, made from a seed: the same seed makes
// the same input on every machine. Each generator builds its target's input
// from the pieces where the code takes other paths (line ends, Ctrl-Z, tabs,
// UTF-8 sequences whole, cut and malformed, lines about 255 characters, the
// 64 KiB mark; escape sequences, a bulletin's rows, wide rows; numbers at
// their ranges' edges; names and lines at the lengths where rows change), in
// the layout its check reads (fuzz/<target>_fuzz.cpp).
#pragma once

#include <cstdint>
#include <string>

// A small generator of its own (splitmix64), not a standard distribution,
// whose results differ between libraries.
struct Random {
    std::uint64_t state;
};

std::uint64_t NextRandom(Random& random);
// A number below n (n above 0).
std::size_t Below(Random& random, std::size_t n);

std::string MakeConfigInput(Random& random);
std::string MakeDosLineInput(Random& random);
std::string MakeAnsiInput(Random& random);
std::string MakeComposeInput(Random& random);
std::string MakeBodyRowInput(Random& random);
std::string MakeDisplayFileInput(Random& random);
std::string MakeWrapInput(Random& random);
