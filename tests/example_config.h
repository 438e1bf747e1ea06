// The example's BULLET.CFG (tests/data/example/) as the configuration reader
// reads it, for the tests that compose or run the worked example.
#pragma once

#include <string>

#include "compose/compose.h"
#include "config/config.h"
#include "example_fixture.h"

inline BulletinConfig ExampleConfig() {
    const std::string text = ExampleFile("BULLET.CFG");
    TextReader reader = ReaderForText(text);
    return ParseConfig(reader, kBorderStyleCount).config;
}
