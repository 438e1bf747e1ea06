// The check of each fuzz target: one input's bytes through the target's code
// and against its model (fuzz/<target>_fuzz.cpp), every rule asserted with
// Require. The libFuzzer programs (libfuzzer_entry.cpp) and the model tests
// (tests/model_test.cpp) run the same checks.
#pragma once

#include <cstddef>
#include <cstdint>

void CheckConfigInput(const std::uint8_t* data, std::size_t size);
void CheckDosLineInput(const std::uint8_t* data, std::size_t size);
void CheckAnsiInput(const std::uint8_t* data, std::size_t size);
void CheckComposeInput(const std::uint8_t* data, std::size_t size);
void CheckBodyRowInput(const std::uint8_t* data, std::size_t size);
void CheckDisplayFileInput(const std::uint8_t* data, std::size_t size);
void CheckWrapInput(const std::uint8_t* data, std::size_t size);
