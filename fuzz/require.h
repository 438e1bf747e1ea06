// What a fuzz target's check asserts: a broken rule goes to RuleBroken with
// the rule's text. The program that runs the checks says what that does: a
// libFuzzer program stops at once, so that libFuzzer keeps the input as a
// finding (libfuzzer_entry.cpp); the model tests report the input and fail
// (tests/model_test.cpp).
#pragma once

[[noreturn]] void RuleBroken(const char* rule);

inline void Require(bool holds, const char* rule) {
    if (!holds) RuleBroken(rule);
}
